// The settings page, opened from the main page and driven by real clicks.
#include <QAccessible>
#include <QLabel>
#include <cmath>

#include "screen_fixture.h"
#include "ui/kit/my_button.h"
#include "ui/kit/my_button_b.h"
#include "ui/kit/size_factor.h"
#include "ui/main_page.h"
#include "ui/my_setting.h"
#include "ui/new_version_dialog.h"
#include "ui/settings_screen.h"

// Clicks through the settings page and checks that each choice reaches the models, the stored
// preferences and the selection marks. openSettings() opens the window through the base fixture,
// clicks the settings button and returns the page the navigator then has on top. Its argument
// becomes the version server's answer, so with betaWithReturn() the return offer appears only
// after that answer has arrived. Options are addressed as options(section)[row]: section 0 is the
// language, 1 the connect mode and 2 the beta choice, with two rows each. texts() flattens the
// page into one list to compare around a language switch.
class SettingsScreenTest : public ScreenFixture {
protected:
    SettingsScreen* openSettings(json answer = {{"current_version", version("1.4.7")}}) {
        MyApp& root = open(std::move(answer));
        click(root.mainPage()->settingsButton());
        EXPECT_TRUE(root.navigator()->canPop());
        auto* screen = qobject_cast<SettingsScreen*>(root.navigator()->routes().last());
        EXPECT_NE(screen, nullptr);
        return screen;
    }

    // A beta is installed and a stable version is offered to return to.
    json betaWithReturn() {
        // The inner braces around the address make a JSON array of one string, which replaces the
        // empty array that version() puts in by default. The address is on the HTTPS server, as
        // installers require.
        json old = version(
            "1.4.6",
            {{"download_urls",
              {downloads.url(QStringLiteral("/WINDOWS_TalvoVPN_1.4.6.exe")).toStdString()}}});
        return {{"current_version",
                 version("1.4.7", {{"is_stable", false}, {"is_beta", true}, {"has_beta", true}})},
                {"old_version", old}};
    }

    // Every text of the screen, in screen order.
    static QStringList texts(SettingsScreen* screen) {
        // Each section adds three entries, its title and two options, so section s starts at index
        // 3 * s. The return text, return button, close button and page name follow from index 9.
        QStringList all;
        for (int s = 0; s < 3; ++s) {
            all << screen->sectionTitles()[s]->text();
            for (MySetting* option : screen->options(s)) {
                all << option->label();
            }
        }
        all << screen->returnText()->text() << screen->returnButton()->label()
            << screen->closeButton()->accessibleName() << screen->accessibleName();
        return all;
    }
};

TEST_F(SettingsScreenTest, ChoosingEnglishSwitchesEveryTextAtOnceAndStoresIt) {
    SettingsScreen* screen = openSettings(betaWithReturn());
    // The offer appears only after the version check has been answered; its text and button are
    // part of the comparison after the switch.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->returnButton()->isVisible(); }, 10000));
    const QStringList russian{
        "Язык",       "Русский",          "English",           "Режим подключения",
        "VPN",        "Системный прокси", "Бета-тестирование", "Получать",
        "Не получать"};
    const QStringList before = texts(screen);
    EXPECT_EQ(before.mid(0, 2), russian.mid(0, 2));
    // Index 5 is the second option of section 1: three entries for the language, then the title,
    // "VPN" and this one.
    EXPECT_EQ(before[5], QStringLiteral("Системный прокси"));

    MySetting* english = screen->options(0)[1];
    click(english);
    // Read straight after the click with no events processed in between, so a text that was
    // updated later would fail here.
    const QStringList after = texts(screen);
    const QStringList expected{"Language",
                               "Русский",
                               "English",
                               "Connect mode",
                               "VPN",
                               "System proxy",
                               "Beta-testing",
                               "Receive",
                               "Not receive",
                               "You have the beta version installed!\n\nIf you want to return to "
                               "the stable version, please click the \"Return\".",
                               "Return",
                               "Close",
                               "Settings"};
    EXPECT_EQ(after, expected);
    EXPECT_TRUE(screen->options(0)[1]->isSelected());
    EXPECT_FALSE(screen->options(0)[0]->isSelected());
    EXPECT_EQ(preferences.readLocale(), QStringLiteral("English"));
}

TEST_F(SettingsScreenTest, ConnectModeAndBetaChoicesMoveTheSelectionAtOnce) {
    SettingsScreen* screen = openSettings();
    EXPECT_TRUE(screen->options(1)[0]->isSelected());
    click(screen->options(1)[1]);
    EXPECT_EQ(registry->connectionProvider().connectMode(), ConnectMode::proxy);
    EXPECT_TRUE(screen->options(1)[1]->isSelected());
    EXPECT_FALSE(screen->options(1)[0]->isSelected());

    // Row 0 of this section is "Receive" and row 1 "Not receive", so a fresh start does not
    // receive betas.
    EXPECT_TRUE(screen->options(2)[1]->isSelected());
    click(screen->options(2)[0]);
    EXPECT_TRUE(registry->appVersionProvider().receiveBetaVersion());
    EXPECT_TRUE(screen->options(2)[0]->isSelected());
    // The choice is stored as the text "true", not as a number.
    EXPECT_EQ(preferences.value(Preferences::keyIsReceiveBetaVersion), QStringLiteral("true"));
}

TEST_F(SettingsScreenTest, NoReturnOfferWithoutAnInstalledBeta) {
    SettingsScreen* screen = openSettings();
    // Without this wait the test would pass simply because no answer had come yet. The events
    // processed next let the answer reach the page.
    ASSERT_TRUE(versionChecked());
    QApplication::processEvents();
    EXPECT_FALSE(screen->returnText()->isVisible());
    EXPECT_FALSE(screen->returnButton()->isVisible());
}

TEST_F(SettingsScreenTest, ReturnOpensTheUpdateDialogAndCloseGoesBack) {
    SettingsScreen* screen = openSettings(betaWithReturn());
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->returnButton()->isVisible(); }, 10000));
    click(screen->returnButton());
    Navigator* navigator = app->navigator();
    // The main page is not counted as a route: the two are the settings page and the dialog. After
    // one pop and the close button nothing is left to pop.
    ASSERT_EQ(navigator->routes().size(), 2);
    EXPECT_NE(qobject_cast<NewVersionDialog*>(navigator->routes().last()), nullptr);
    navigator->pop();
    click(screen->closeButton());
    EXPECT_FALSE(navigator->canPop());
}

TEST_F(SettingsScreenTest, KeyboardActivationChoosesTheFocusedOption) {
    SettingsScreen* screen = openSettings();
    MySetting* proxy = screen->options(1)[1];
    // Hovering is what gives the option the focus. No button is pressed, so the mode can change
    // only through the Space key below.
    QTest::mouseMove(window->windowHandle(), proxy->mapTo(window.get(), proxy->rect().center()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return proxy->hasFocus(); }, 2000));
    QTest::keyClick(proxy, Qt::Key_Space);
    EXPECT_EQ(registry->connectionProvider().connectMode(), ConnectMode::proxy);
}

// A screen reader chooses an option with "Press" or "Toggle": either runs the option as a click
// does, so the choice is made and stored, not only the option's tick flipped.
TEST_F(SettingsScreenTest, AccessibilityActionsChooseTheOption) {
    SettingsScreen* screen = openSettings();
    const struct {
        QString action;
        int option;
        ConnectMode mode;
    } steps[] = {
        {QAccessibleActionInterface::toggleAction(), 1, ConnectMode::proxy},
        {QAccessibleActionInterface::pressAction(), 0, ConnectMode::vpn},
        {QAccessibleActionInterface::pressAction(), 1, ConnectMode::proxy},
    };
    // The mode starts as VPN and each step asks for the other one, so an action that did nothing
    // would be noticed at its own step.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.action.toStdString());
        MySetting* option = screen->options(1)[step.option];
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(option);
        ASSERT_NE(face, nullptr);
        ASSERT_NE(face->actionInterface(), nullptr);
        face->actionInterface()->doAction(step.action);
        EXPECT_EQ(registry->connectionProvider().connectMode(), step.mode);
        EXPECT_TRUE(screen->options(1)[step.option]->isSelected());
        EXPECT_FALSE(screen->options(1)[1 - step.option]->isSelected());
        // The checked state is asked for again after the action, as a screen reader would, and
        // must agree with isSelected().
        EXPECT_TRUE(QAccessible::queryAccessibleInterface(screen->options(1)[step.option])
                        ->state()
                        .checked);
    }
}

// Every row stands 0.075 of the size factor high in the portrait window (43 px), on its first
// display and after a language switch has changed some of the labels, so the spacing is even.
TEST_F(SettingsScreenTest, RowsHaveThePortraitHeightBeforeAndAfterALanguageSwitch) {
    SettingsScreen* screen = openSettings();
    // With the window's factor of 572.5 the product is 42.94, which rounds to 43.
    const int portrait = static_cast<int>(std::round(defaultSizeFactor * 0.075));
    ASSERT_EQ(portrait, 43);
    const auto heights = [&] {
        // Lets a pending layout finish first; otherwise the heights from before the switch could
        // be measured.
        QApplication::processEvents();
        QList<int> all;
        for (int s = 0; s < 3; ++s) {
            for (MySetting* option : screen->options(s)) {
                all << option->height();
            }
        }
        return all;
    };
    // Six copies of the height, for three sections of two rows. The round brackets matter: braces
    // would make a list of the two numbers.
    const QList<int> expected(6, portrait);
    EXPECT_EQ(heights(), expected) << "on first display";
    click(screen->options(0)[1]);  // English: the labels of the last two sections change
    EXPECT_EQ(heights(), expected) << "after the switch to English";
    click(screen->options(0)[0]);
    EXPECT_EQ(heights(), expected) << "after the switch back";
}
