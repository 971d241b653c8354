// Walks through the real window program as a person does, on a private desktop: controls are
// found by role and name over the accessibility bus and pressed there, the tray's menu is
// reached with real pointer input.
#include <gtest/gtest.h>

#include "fakes/fake_native/fake_native_files.h"
#include "support/fake_cores.h"
#include "talvo_walk.h"

namespace {

const QString pushButton = QStringLiteral("push button");
const QString checkBox = QStringLiteral("check box");

TalvoWalk::Match named(const QString& role, const QString& name) {
    return [role, name](const AccessibilityClient::Node& node) {
        return node.role == role && node.name == name;
    };
}

}  // namespace

class Walks : public testing::Test {
protected:
    void SetUp() override {
        if (!walk.unavailable().isEmpty()) {
            GTEST_SKIP() << walk.unavailable().toStdString();
        }
        FakeNative::install();
    }

    TalvoWalk walk;
};

TEST_F(Walks, MainPageTabsAndSettingsAnswerPressesAndQuitEndsWithZero) {
    ASSERT_TRUE(walk.start()) << walk.failure().toStdString();
    const QString ru = LocaleCustom::ruName;
    const QString en = LocaleCustom::enName;

    // A fresh profile starts in Russian on the VPN tab.
    ASSERT_TRUE(walk.waitForNamed(pushButton, walk.text("settings")));
    const auto vpnTab = walk.waitForNamed(checkBox, walk.text("tabVPN"));
    ASSERT_TRUE(vpnTab);
    EXPECT_TRUE(vpnTab->checked());

    // The About tab: its links appear and its button shows as selected.
    ASSERT_TRUE(walk.press(checkBox, walk.text("tabAbout")));
    EXPECT_TRUE(walk.waitFor(
        [&](const AccessibilityClient::Node& node) {
            return node.name == walk.text("tabAbout") && node.checked();
        },
        QStringLiteral("the About tab selected")));
    EXPECT_TRUE(walk.waitForNamed(QString(), walk.text("faq")));
    ASSERT_TRUE(walk.press(checkBox, walk.text("tabVPN")));
    EXPECT_TRUE(walk.waitUntilGone(
        [&](const AccessibilityClient::Node& node) { return node.name == walk.text("faq"); },
        QStringLiteral("the About tab's links")));

    // The settings screen: its options appear, the language changes every name at once.
    ASSERT_TRUE(walk.press(pushButton, walk.text("settings")));
    EXPECT_TRUE(walk.waitForNamed(QString(), walk.text("connectProxyMode")));
    EXPECT_TRUE(walk.waitForNamed(QString(), ru));
    ASSERT_TRUE(walk.press(QString(), en));
    ASSERT_TRUE(walk.waitForNamed(QString(), QStringLiteral("System proxy")));
    EXPECT_TRUE(walk.waitFor(
        [&](const AccessibilityClient::Node& node) { return node.name == en && node.checked(); },
        QStringLiteral("English selected")));
    ASSERT_TRUE(walk.press(pushButton, QStringLiteral("Close")));
    EXPECT_TRUE(walk.waitUntilGone(named(pushButton, QStringLiteral("Close")),
                                   QStringLiteral("the settings screen")));
    EXPECT_TRUE(walk.waitForNamed(pushButton, QStringLiteral("Settings")));
    EXPECT_TRUE(walk.waitForNamed(checkBox, QStringLiteral("about")));

    EXPECT_EQ(walk.quitFromTray(), 0);
    EXPECT_TRUE(FakeCores::runningCores().isEmpty());
}
