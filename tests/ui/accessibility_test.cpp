// Screen readers and UI automation see every control by a role and a name: walks the widget
// trees of the main page (both tabs, with the update banner), the settings page and the update
// dialog in both languages.
#include <QAccessible>

#include "screen_fixture.h"
#include "ui/kit/my_button.h"
#include "ui/kit/my_button_b.h"
#include "ui/kit/my_tab_bar.h"
#include "ui/kit/my_tab_bar_button.h"
#include "ui/main_page.h"
#include "ui/new_version_dialog.h"

namespace {

// Roles a user operates, and which therefore need a name. Any other role, such as plain text or a
// pane, may go without one.
bool isControl(QAccessible::Role role) {
    switch (role) {
        case QAccessible::PushButton:
        case QAccessible::CheckBox:
        case QAccessible::RadioButton:
        case QAccessible::Link:
        case QAccessible::PageTab:
        case QAccessible::ButtonMenu:
        case QAccessible::ButtonDropDown:
        case QAccessible::EditableText:
        case QAccessible::ComboBox:
        case QAccessible::SpinBox:
        case QAccessible::Slider:
            return true;
        default:
            return false;
    }
}

// "ClassName (role)" of every visible control under `root` that has no name.
QStringList unnamedControls(QWidget* root) {
    QStringList unnamed;
    QList<QWidget*> all = root->findChildren<QWidget*>();
    // findChildren returns only descendants, so the root is added by hand to be checked as well.
    all.prepend(root);
    for (QWidget* w : all) {
        // False also when a parent is hidden, so controls on a tab or page count only while it is
        // shown. The caller has to open each one before walking it.
        if (!w->isVisible()) {
            continue;
        }
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
        if (!face) {
            continue;
        }
        // The cast catches buttons that report a role outside the list, so a button with a wrong
        // role still needs a name.
        const bool control = isControl(face->role()) || qobject_cast<QAbstractButton*>(w);
        // A name made only of spaces counts as missing, since a screen reader would have nothing
        // to say.
        if (control && face->text(QAccessible::Name).trimmed().isEmpty()) {
            unnamed << QStringLiteral("%1 (role %2)")
                           .arg(QString::fromLatin1(w->metaObject()->className()))
                           .arg(static_cast<int>(face->role()));
        }
    }
    return unnamed;
}

}  // namespace

class AccessibilityTest : public ScreenFixture {};

// Offers 1.5.0 to a client at 1.4.7, so that the update banner is on the page and gets walked with
// it. Each language then goes through both tabs, the settings page and the update dialog. The name
// checks are EXPECTs with the language and place in their message, so one run reports the unnamed
// controls of every place it reaches.
TEST_F(AccessibilityTest, EveryVisibleControlHasANameInBothLanguages) {
    json next = version("1.5.0",
                        {{"download_urls",
                          {downloads.url(QStringLiteral("/WINDOWS_TalvoVPN.exe")).toStdString()}}});
    MyApp& root = open({{"current_version", version("1.4.7")}, {"new_version", next}});
    MainPage* page = root.mainPage();
    // The banner appears only after the event loop has run for a while, so the test waits up to
    // ten seconds. Walking earlier would skip it as invisible.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->updateBanner()->isVisible(); }, 10000));
    AppState& state = registry->appState();

    for (const TextMap* language : state.localeCustom().locales()) {
        // Switched on the open page, so the names have to follow a change of language while the
        // widgets live.
        state.changeLocale(language);
        const std::string name = state.localeCustom().localeName(language).toStdString();
        for (int tab : {0, 1}) {
            click(page->tabButton(tab));
            // Has to stop the test: if the click did not switch tabs, the walk below would check
            // the wrong one and could still pass.
            ASSERT_EQ(page->currentTab(), tab);
            EXPECT_EQ(unnamedControls(page), QStringList()) << name << ", tab " << tab;
        }
        page->openSettings();
        // The newest route is the page just opened. It has to be popped before the next step, or
        // it would still lie over the main page when the tabs are clicked again.
        QWidget* settingsPage = root.navigator()->routes().last();
        EXPECT_FALSE(settingsPage->accessibleName().isEmpty());
        EXPECT_EQ(unnamedControls(settingsPage), QStringList()) << name << ", settings";
        root.navigator()->pop();

        NewVersionDialog::show(page, state, settings,
                               downloads.url(QStringLiteral("/WINDOWS_TalvoVPN.exe")));
        QWidget* dialog = root.navigator()->routes().last();
        // The same name is expected in both languages.
        EXPECT_EQ(dialog->accessibleName(), QStringLiteral("update.exe"));
        EXPECT_EQ(unnamedControls(dialog), QStringList()) << name << ", update dialog";
        root.navigator()->pop();
    }
}

// The tabs were two check boxes to a screen reader. They are the page tabs of one page tab
// list, the shown one selected, so it says "VPN, tab, selected"; a press moves the selection.
TEST_F(AccessibilityTest, TheMainPageTabsArePageTabsOfOneListWithTheirSelection) {
    MyApp& root = open();
    MainPage* page = root.mainPage();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(page->tabBar());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::PageTabList);
    ASSERT_EQ(list->childCount(), 2);
    // Fetched once and used again after the press, so the later checks show that the same
    // interfaces report the new selection.
    QAccessibleInterface* tabs[] = {list->child(0), list->child(1)};
    const QString names[] = {QStringLiteral("VPN"), QStringLiteral("о нас")};
    for (int i : {0, 1}) {
        ASSERT_NE(tabs[i], nullptr);
        // Ties each child of the list to the real button at that index, so the order a screen
        // reader hears is the order of the tabs.
        EXPECT_EQ(tabs[i]->object(), page->tabButton(i));
        EXPECT_EQ(tabs[i]->role(), QAccessible::PageTab);
        EXPECT_EQ(tabs[i]->text(QAccessible::Name), names[i]);
        EXPECT_EQ(tabs[i]->state().selected, i == 0);
    }
    // Pressed through the accessibility action, as assistive software does it, with no mouse event
    // involved. The page itself must change, not just the reported state.
    tabs[1]->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(page->currentTab(), 1);
    EXPECT_FALSE(tabs[0]->state().selected);
    EXPECT_TRUE(tabs[1]->state().selected);
}

// Sets English first, so the result does not depend on the language the program starts in, then
// switches to Russian and reads the same button again. A name set once at construction would fail
// the last check.
TEST_F(AccessibilityTest, PictureButtonsCarryTheirLocalisedNames) {
    MyApp& root = open();
    MainPage* page = root.mainPage();
    AppState& state = registry->appState();
    state.changeLocale(state.localeCustom().enLocale());
    QAccessibleInterface* settingsFace =
        QAccessible::queryAccessibleInterface(page->settingsButton());
    ASSERT_NE(settingsFace, nullptr);
    EXPECT_EQ(settingsFace->role(), QAccessible::PushButton);
    EXPECT_EQ(settingsFace->text(QAccessible::Name), QStringLiteral("Settings"));
    EXPECT_EQ(page->addButton()->accessibleName(), QStringLiteral("Add key"));
    state.changeLocale(state.localeCustom().ruLocale());
    EXPECT_EQ(page->addButton()->accessibleName(), QStringLiteral("Добавить ключ"));
}
