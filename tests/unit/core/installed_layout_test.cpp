// Where the installed program works: a per-user folder whose lib_win/ links the installed
// helper library, found whatever the working directory at start.
#include "platform/installed_layout.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "support/test_env.h"

namespace {

// Builds a small installation below the test's folder: usr/ for the package and home/ for the
// user. SetUp creates only the home, and a test that wants an installed program calls install()
// itself.
class InstalledLayoutTest : public testing::Test {
protected:
    void SetUp() override {
        _root = TestEnv::dir();
        _home = _root + QStringLiteral("/home");
        QDir().mkpath(_home);
    }
    // enter() and some tests change the working directory of the whole process; going back keeps
    // the next test from starting in this one's folder.
    void TearDown() override { QDir::setCurrent(_root); }

    // The library is what makes the layout count as installed: the first test writes the program
    // alone and isInstalled() is false.
    void install() {
        TestEnv::writeFile(QStringLiteral("usr/bin/talvovpn"), "program");
        TestEnv::writeFile(QStringLiteral("usr/lib/talvovpn/libtalvovpn.so"), "library");
    }
    InstalledLayout layout() const {
        return InstalledLayout(_root + QStringLiteral("/usr/bin"),
                               _home + QStringLiteral("/.local/share/Talvo/talvovpn"));
    }

    QString _root;
    QString _home;
};

TEST_F(InstalledLayoutTest, ABuildFolderKeepsItsOwnLayout) {
    TestEnv::writeFile(QStringLiteral("usr/bin/talvovpn"), "program");
    const InstalledLayout l = layout();
    EXPECT_FALSE(l.isInstalled());
    EXPECT_EQ(l.assetsDir(), _root + QStringLiteral("/usr/bin/assets"));
    EXPECT_TRUE(l.enter().has_value());
    // currentPath() has symbolic links resolved, so the expected path is made canonical before
    // comparing.
    EXPECT_EQ(QDir::currentPath(), QDir(_root).canonicalPath());
    // Without an installation enter() succeeds but leaves the working directory as it was and
    // creates no per-user folder.
    EXPECT_FALSE(QFileInfo::exists(l.workingDir()));
}

TEST_F(InstalledLayoutTest, AnInstalledProgramWorksInItsPerUserFolder) {
    install();
    QDir::setCurrent(_home);  // started from the menu
    const InstalledLayout l = layout();
    ASSERT_TRUE(l.isInstalled());
    EXPECT_EQ(l.assetsDir(), _root + QStringLiteral("/usr/share/talvovpn/assets"));

    ASSERT_TRUE(l.enter().has_value());
    EXPECT_EQ(QDir::currentPath(), QDir(l.workingDir()).canonicalPath());
    // A relative path, which finds the link only because enter() has moved the process into the
    // per-user folder.
    const QFileInfo linked(QStringLiteral("lib_win/libtalvovpn.so"));
    EXPECT_TRUE(linked.isSymLink());
    EXPECT_EQ(linked.symLinkTarget(), _root + QStringLiteral("/usr/lib/talvovpn/libtalvovpn.so"));

    // Started again: the link stays, and cores the user put there are left alone.
    TestEnv::writeFile(QStringLiteral("home/.local/share/Talvo/talvovpn/lib_win/xray"), "core");
    // install() put no cores into the package folder, so entering again has nothing to link over
    // the user's xray.
    EXPECT_TRUE(l.enter().has_value());
    EXPECT_TRUE(QFileInfo(QStringLiteral("lib_win/libtalvovpn.so")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("lib_win/xray")));
}

TEST_F(InstalledLayoutTest, ThePackagesCoresAreLinkedOverOlderCopies) {
    install();
    TestEnv::writeFile(QStringLiteral("usr/lib/talvovpn/xray"), "xray of the package");
    TestEnv::writeFile(QStringLiteral("usr/lib/talvovpn/sing-box"), "sing-box of the package");
    // What a user of an earlier package, which shipped no cores, put there.
    TestEnv::writeFile(QStringLiteral("home/.local/share/Talvo/talvovpn/lib_win/sing-box"),
                       "a copy without the capability");
    const InstalledLayout l = layout();
    ASSERT_TRUE(l.enter().has_value());
    // xray had no earlier copy and sing-box had one, so the loop covers both a new link and a
    // replaced file.
    for (const QString& core : {QStringLiteral("xray"), QStringLiteral("sing-box")}) {
        const QFileInfo linked(QStringLiteral("lib_win/") + core);
        EXPECT_TRUE(linked.isSymLink()) << core.toStdString();
        EXPECT_EQ(linked.symLinkTarget(), _root + QStringLiteral("/usr/lib/talvovpn/") + core);
    }
}

TEST_F(InstalledLayoutTest, AStaleCopyOfTheLibraryIsReplacedByTheLink) {
    install();
    TestEnv::writeFile(QStringLiteral("home/.local/share/Talvo/talvovpn/lib_win/libtalvovpn.so"),
                       "an older copy");
    const InstalledLayout l = layout();
    ASSERT_TRUE(l.enter().has_value());
    // symLinkTarget() is empty for an ordinary file, so this comparison also proves that the old
    // copy has become a link.
    EXPECT_EQ(QFileInfo(QStringLiteral("lib_win/libtalvovpn.so")).symLinkTarget(),
              _root + QStringLiteral("/usr/lib/talvovpn/libtalvovpn.so"));
}

}  // namespace
