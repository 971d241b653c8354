// The TUN core's capability check: a core file without cap_net_admin is refused with the command
// that grants it, unless the client runs as root; a file that carries it passes. The package's
// core, kept for the members of the group talvovpn, tells a user outside it how to join.
#include "platform/tun_permission.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include "support/test_env.h"

namespace {

TEST(TunPermission, ReadsTheCapabilityFromTheCoreFile) {
    const QString core = TestEnv::dir() + QStringLiteral("/sing-box");
    TestEnv::writeFile(QStringLiteral("sing-box"), "#!/bin/sh\n");
    EXPECT_FALSE(TunPermission::fileHasNetAdmin(core));
    EXPECT_FALSE(TunPermission::fileHasNetAdmin(core + QStringLiteral(".missing")));

    const QString setcap = QStandardPaths::findExecutable(
        QStringLiteral("setcap"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    if (!TunPermission::processIsRoot() || setcap.isEmpty()) {
        GTEST_SKIP() << "granting a file capability needs root and setcap";
    }
    QProcess grant;
    grant.start(setcap, {QStringLiteral("cap_net_admin+ep"), core});
    ASSERT_TRUE(grant.waitForFinished());
    if (grant.exitCode() != 0) {
        GTEST_SKIP() << "this file system keeps no file capabilities: "
                     << grant.readAllStandardError().toStdString();
    }
    EXPECT_TRUE(TunPermission::fileHasNetAdmin(core));
    EXPECT_TRUE(TunPermission::check(core).has_value());
}

TEST(TunPermission, WithoutTheCapabilityOnlyRootMayStartTheCore) {
    const QString core = TestEnv::dir() + QStringLiteral("/sing-box");
    TestEnv::writeFile(QStringLiteral("sing-box"), "#!/bin/sh\n");
    const Result<void> checked = TunPermission::check(core);
    if (TunPermission::processIsRoot()) {
        EXPECT_TRUE(checked.has_value());
    } else {
        ASSERT_FALSE(checked.has_value());
        EXPECT_TRUE(
            checked.error().text.contains(QStringLiteral("sudo setcap cap_net_admin+ep ") + core))
            << checked.error().text.toStdString();
    }
    // A missing core is left to the start, which says where to put it.
    EXPECT_TRUE(TunPermission::check(core + QStringLiteral(".missing")).has_value());
}

// Every arrangement of the core's file a user meets, and what the connect then says.
TEST(TunPermission, JudgesTheCoreFileAsThisUserSeesIt) {
    const QString core = QStringLiteral("lib_win/sing-box");
    const QString joinCommand = QStringLiteral("sudo usermod -aG talvovpn alice, then log out");
    const QString joinCommandRu = QStringLiteral("sudo usermod -aG talvovpn alice, затем выйдите");
    struct Case {
        const char* what;
        TunPermission::CoreFile file;
        QStringList expected;  // empty: passes
    };
    const Case cases[] = {
        {"a member of the group runs the package's core",
         {true, QStringLiteral("talvovpn"), true},
         {}},
        {"outside the group the file cannot be run",
         {false, QStringLiteral("talvovpn"), true},
         {joinCommand, joinCommandRu}},
        {"outside the group, whatever became of the capability",
         {false, QStringLiteral("talvovpn"), false},
         {joinCommand}},
        {"the package's core lost its capability",
         {true, QStringLiteral("talvovpn"), false},
         {QStringLiteral("sudo dpkg-reconfigure talvovpn")}},
        {"a core put there by hand, with the capability",
         {true, QStringLiteral("alice"), true},
         {}},
        {"a core put there by hand, without it",
         {true, QStringLiteral("alice"), false},
         {QStringLiteral("sudo setcap cap_net_admin+ep lib_win/sing-box")}},
    };
    for (const Case& c : cases) {
        const Result<void> judged = TunPermission::judge(core, c.file, QStringLiteral("alice"));
        EXPECT_EQ(judged.has_value(), c.expected.isEmpty()) << c.what;
        for (const QString& part : c.expected) {
            EXPECT_TRUE(judged.error().text.contains(part))
                << c.what << ": " << judged.error().text.toStdString();
        }
    }
}

TEST(TunPermission, ReadsTheGroupAndTheRightToRunThroughALink) {
    const QString core =
        TestEnv::writeFile(QStringLiteral("usr/lib/talvovpn/sing-box"), "#!/bin/sh\n");
    QFile::setPermissions(core, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString link = TestEnv::dir() + QStringLiteral("/sing-box-link");
    ASSERT_TRUE(QFile::link(core, link));
    const TunPermission::CoreFile file = TunPermission::inspect(link);
    EXPECT_TRUE(file.runnable);  // the owner's, whoever runs the test
    EXPECT_FALSE(file.group.isEmpty());
    EXPECT_FALSE(file.netAdmin);

    QFile::setPermissions(core, QFile::ReadOwner | QFile::WriteOwner);
    // Root may run a file only when someone may; anyone else is refused here.
    EXPECT_FALSE(TunPermission::inspect(link).runnable);
}

}  // namespace
