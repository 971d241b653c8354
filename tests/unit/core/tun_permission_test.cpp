// The TUN core's capability check: a core file without cap_net_admin is refused with the command
// that grants it, unless the client runs as root; a file that carries it passes.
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
    EXPECT_TRUE(TunPermission::check(core).ok());
}

TEST(TunPermission, WithoutTheCapabilityOnlyRootMayStartTheCore) {
    const QString core = TestEnv::dir() + QStringLiteral("/sing-box");
    TestEnv::writeFile(QStringLiteral("sing-box"), "#!/bin/sh\n");
    const Result<void> checked = TunPermission::check(core);
    if (TunPermission::processIsRoot()) {
        EXPECT_TRUE(checked.ok());
    } else {
        ASSERT_FALSE(checked.ok());
        EXPECT_TRUE(
            checked.error().contains(QStringLiteral("sudo setcap cap_net_admin+ep ") + core))
            << checked.error().toStdString();
    }
    // A missing core is left to the start, which says where to put it.
    EXPECT_TRUE(TunPermission::check(core + QStringLiteral(".missing")).ok());
}

}  // namespace
