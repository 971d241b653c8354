/*
 * Drives the location picker dialog with simulated mouse, key and wheel events and checks what its
 * rows, buttons and barrier show and what they ask of the connection. The fixture opens the dialog
 * through a navigator over a shown window and feeds it from a fake source, which holds the servers
 * and records each choice and each sort request. A test fills the source first and then opens the
 * dialog; later changes made directly to the source's status are announced with notify(). The last
 * test puts a ConnectionProvider in the fake's place, so that it can also check what lands in the
 * stored preferences.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <functional>

#include "connection/connection_provider.h"
#include "connection/net_adapters.h"
#include "core/deployment_settings.h"
#include "core/preferences.h"
#include "fakes/fake_http_server.h"
#include "fakes/fake_native/fake_native_files.h"
#include "models/app_state.h"
#include "models/location_picker_model.h"
#include "platform/dll.h"
#include "support/fake_location_source.h"
#include "ui/barrier.h"
#include "ui/change_location_dialog.h"
#include "ui/kit/marquee_label.h"
#include "ui/kit/my_button_b.h"
#include "ui/kit/my_button_c.h"
#include "ui/kit/ping_loading_indicator.h"
#include "ui/location_list.h"
#include "ui/location_row.h"
#include "ui/location_search_box.h"
#include "ui/my_sort_button.h"
#include "ui/navigator.h"
#include "ui_test_window.h"

namespace {

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

// All three backend slots get one and the same address from the fake server's refused-address
// helper, so a request made by the app state has no other address to fall back on.
Api::Config unreachableBackend() {
    const QString base =
        FakeHttpServer::refusedBaseUrl(FakeHttpServer::Scheme::http) + QStringLiteral("/api/");
    return Api::Config{{base, base, base}, QStringLiteral("lists-code"), QStringLiteral("qr-code")};
}

// The picker opened through the navigator over the program's fixed window, on a fake
// connection that each test sets up before opening.
class PickerTest : public testing::Test {
protected:
    // The expected names in these tests are English literals such as "Automatic, Finland", so the
    // language is fixed first. The window must be shown and active because the tests depend on
    // keyboard focus and the pointer; a failed assertion here makes gtest skip the test body.
    void SetUp() override {
        appState.changeLocale(appState.localeCustom().enLocale());
        ASSERT_TRUE(window.showAndActivate());
    }

    // Opens the picker on whatever the source holds at this moment, so a test sets its servers,
    // pings and pinned choice before the call. It returns only after the first frame has been
    // reported, or after five seconds with a failure recorded.
    ChangeLocationDialog* open() {
        dialog = new ChangeLocationDialog(appState, source);
        // The spy has to exist before showDialog(), or a signal sent during the call would be
        // missed and the wait below would run into its limit.
        QSignalSpy firstFrame(dialog.data(), &ChangeLocationDialog::firstFrameShown);
        const DialogOptions options = ChangeLocationDialog::dialogOptions();
        navigator->showDialog(dialog, options);
        // EXPECT rather than ASSERT, because a gtest ASSERT returns without a value and this
        // function has to return the dialog.
        EXPECT_TRUE(firstFrame.wait(5000));
        return dialog;
    }

    // The accessible names of the rows on screen, top to bottom.
    QStringList names() const {
        QStringList shown;
        // Only the rows now on screen are listed, so in a long list the result changes with the
        // scroll position and its size is not the number of servers.
        for (LocationRow* row : dialog->list()->visibleRows()) {
            shown.append(row->accessibleName());
        }
        return shown;
    }

    // The pointer is moved onto the widget before the press, so hover handling, including focus
    // that follows the pointer, happens first as it would for a user.
    void click(QWidget* widget) {
        QTest::mouseMove(widget);
        QTest::mouseClick(widget, Qt::LeftButton);
    }

    // Members are destroyed in reverse order of declaration. The window therefore goes before the
    // source and the app state, to which the dialog was given references, and the app state goes
    // before the preferences and the dll it was built on. Keep this order when adding members.
    Preferences prefs;
    Dll dll;
    AppState appState{unreachableBackend(), prefs, dll};
    FakeLocationSource source;
    UiTestWindow window;
    Navigator* navigator = new Navigator(&window);
    // A QPointer does not own the dialog and turns null when the dialog is deleted, so it never
    // dangles after a test has closed the picker.
    QPointer<ChangeLocationDialog> dialog;
};

// Finland is both the active server and the only one with a ping: the automatic row borrows its
// name and its own row adds "41 ms", while Germany, with no ping yet, is announced by its name
// alone.
TEST_F(PickerTest, ShowsTheRowsWithTheirNamesOverAClosedBarrier) {
    source.setKey({QStringLiteral("Germany"), QStringLiteral("Finland")});
    source.status.active = source.server(QStringLiteral("Finland"));
    source.setPing(QStringLiteral("Finland"), 41);
    open();
    EXPECT_EQ(names(), (QStringList{"Automatic, Finland", "Germany", "Finland, 41 ms"}));
    Barrier* barrier = navigator->barrierOf(dialog);
    ASSERT_NE(barrier, nullptr);
    EXPECT_FALSE(barrier->isDismissible());
    EXPECT_DOUBLE_EQ(barrier->opacity(), 0.5);
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(dialog);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->role(), QAccessible::Dialog);
    EXPECT_EQ(window->text(QAccessible::Name), QStringLiteral("location.exe"));
    // The rows are reached through the accessibility tree, as a screen reader walks it.
    QStringList reachable;
    // A std::function rather than a plain auto lambda, because the walk calls itself for each
    // child and needs a named type to do so.
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
        reachable.append(node->text(QAccessible::Name));
        for (int i = 0; i < node->childCount(); ++i) {
            walk(node->child(i));
        }
    };
    walk(window);
    EXPECT_TRUE(reachable.contains(QStringLiteral("Finland, 41 ms")));
    EXPECT_TRUE(reachable.contains(QStringLiteral("Automatic, Finland")));
    EXPECT_TRUE(reachable.contains(QStringLiteral("search...")));
    EXPECT_TRUE(reachable.contains(QStringLiteral("Close")));
    // Every row offers the press action.
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(dialog->list()->rowAt(2));
    // A widget without an accessible interface gives null here, and the checks below dereference
    // the result, so this one has to stop the test.
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->actionInterface(), nullptr);
    EXPECT_TRUE(
        row->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    EXPECT_EQ(dialog->closeButton()->accessibleName(), QStringLiteral("Close"));
    EXPECT_EQ(dialog->searchBox()->field()->accessibleName(), QStringLiteral("search..."));
}

TEST_F(PickerTest, EveryButtonHasANameInBothLanguages) {
    source.setKey({QStringLiteral("Germany"), QStringLiteral("Finland")});
    open();
    // The sort choices are hidden until the options are toggled, and the loop skips invisible
    // buttons; without this step they would go unchecked.
    dialog->model().toggleSortOptions();
    // The language is switched while the dialog is open, so a name that was set once at
    // construction and not updated would differ from the text compared after the loop.
    for (const TextMap* language : appState.localeCustom().locales()) {
        appState.changeLocale(language);
        for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
            if (button->isVisible()) {
                EXPECT_FALSE(button->accessibleName().isEmpty())
                    << button->metaObject()->className();
            }
        }
    }
    // The loop leaves the last language of locales() in force, and the expected text is read from
    // the same locale, so the check does not depend on which language that is.
    EXPECT_EQ(dialog->sortButton()->accessibleName(), appState.localeCustom().text(TextKey::sort));
}

TEST_F(PickerTest, ClickingARowPinsItsServerAndClosesTheDialog) {
    source.setKey({QStringLiteral("Germany"), QStringLiteral("Finland")});
    open();
    click(dialog->list()->rowAt(2));
    // Comparing the whole list shows both that the right title was asked for and that it was asked
    // for exactly once.
    EXPECT_EQ(source.locationCalls, QList<std::optional<QString>>{QStringLiteral("Finland")});
    EXPECT_FALSE(navigator->isOpen(dialog));
}

TEST_F(PickerTest, TheKeyboardOnTheAutomaticRowReturnsToTheAutomaticChoice) {
    source.setKey({QStringLiteral("Germany"), QStringLiteral("Finland")});
    // Starting from a pinned server makes the return to the automatic choice a real change.
    source.status.pinned = source.server(QStringLiteral("Germany"));
    open();
    LocationRow* automatic = dialog->list()->rowAt(0);
    automatic->setFocus();
    QTest::keyClick(automatic, Qt::Key_Return);
    // The automatic choice is passed on as an empty optional, not as an empty title.
    EXPECT_EQ(source.locationCalls, QList<std::optional<QString>>{std::nullopt});
    EXPECT_FALSE(navigator->isOpen(dialog));
}

TEST_F(PickerTest, TheCloseBoxClosesWithoutChoosing) {
    source.setKey({QStringLiteral("Germany")});
    open();
    click(dialog->closeButton());
    EXPECT_FALSE(navigator->isOpen(dialog));
    EXPECT_TRUE(source.locationCalls.isEmpty());
}

TEST_F(PickerTest, TypingFinFiltersAndEnterMovesTheFocusToTheBox) {
    source.setKey(
        {QStringLiteral("Germany"), QStringLiteral("Austria"), QStringLiteral("Finland")});
    open();
    QLineEdit* field = dialog->searchBox()->field();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("fin"));
    // The search ranks rather than removes: Finland comes first, and the count of three means
    // Germany and Austria are still listed although neither contains "fin". The unfiltered list
    // has four lines, the automatic row plus three servers.
    EXPECT_EQ(names().value(0), QStringLiteral("Finland"));
    EXPECT_EQ(names().size(), 3);
    // Enter takes the focus out of the text field to the box around it; the typed text and the
    // order it produced must survive that.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(dialog->searchBox()->hasFocus());
    EXPECT_EQ(field->text(), QStringLiteral("fin"));
    EXPECT_EQ(names().value(0), QStringLiteral("Finland"));

    field->clear();
    // An emptied field brings back the automatic row and the key's own order. It reads "N/A"
    // because no server is active.
    EXPECT_EQ(names(), (QStringList{"Automatic, N/A", "Germany", "Austria", "Finland"}));
}

TEST_F(PickerTest, SortButtonsShowTheOrderInForceAndAskOnlyForAnother) {
    // Given in reverse alphabetical order, so that the switch to alphabetical order below visibly
    // changes the list.
    source.setKey({QStringLiteral("b"), QStringLiteral("a")});
    open();
    EXPECT_FALSE(dialog->byPingButton()->isVisible());
    click(dialog->sortButton());
    ASSERT_TRUE(dialog->byPingButton()->isVisible());
    EXPECT_EQ(dialog->alphabeticallyButton()->accessibleName(), QStringLiteral("alphabetically"));
    EXPECT_EQ(dialog->byPingButton()->accessibleName(), QStringLiteral("by ping"));
    EXPECT_TRUE(dialog->byPingButton()->isActive());
    EXPECT_FALSE(dialog->alphabeticallyButton()->isActive());

    // By ping is already in force, so pressing its button must not send a request; only the press
    // on the other button is recorded.
    click(dialog->byPingButton());
    EXPECT_TRUE(source.sortCalls.isEmpty());
    click(dialog->alphabeticallyButton());
    EXPECT_EQ(source.sortCalls, QList<VlessSortType>{VlessSortType::byAlphabet});
    EXPECT_TRUE(dialog->alphabeticallyButton()->isActive());
    EXPECT_FALSE(dialog->byPingButton()->isActive());
    // The buttons stay open and the list shows the new order.
    EXPECT_TRUE(dialog->byPingButton()->isVisible());
    EXPECT_EQ(names(), (QStringList{"Automatic, N/A", "a", "b"}));
}

TEST_F(PickerTest, RedrawsLiveWhileOpen) {
    source.setKey({QStringLiteral("Germany"), QStringLiteral("Finland")});
    open();
    // No ping has been set yet, so this row shows the loading indicator. The pointer is used only
    // before the list is redrawn; afterwards the rows are fetched again by line.
    LocationRow* finland = dialog->list()->rowAt(2);
    EXPECT_TRUE(finland->loadingIndicator()->isVisible());

    source.setPing(QStringLiteral("Finland"), 41);
    // A delay of 99999999 is displayed as unreachable, and the row's name then carries no "ms"
    // part, as the expected names below show.
    source.setPing(QStringLiteral("Germany"), 99999999);
    source.status.active = source.server(QStringLiteral("Finland"));
    std::swap(source.status.servers[0], source.status.servers[1]);
    // The active server and the order were written straight into the status, so this call is what
    // tells the open dialog about them.
    source.notify();
    EXPECT_EQ(names(), (QStringList{"Automatic, Finland", "Finland, 41 ms", "Germany"}));
    EXPECT_FALSE(dialog->list()->rowAt(1)->loadingIndicator()->isVisible());
    EXPECT_EQ(dialog->list()->rowAt(2)->row().delay,
              LocationPickerModel::DelayDisplay::unreachable);

    // The names are read right after the change with no event loop in between, so the texts must
    // be updated within the call itself.
    appState.changeLocale(appState.localeCustom().ruLocale());
    EXPECT_EQ(names().value(0), QStringLiteral("Автоматически, Finland"));
    EXPECT_EQ(dialog->closeButton()->accessibleName(), QStringLiteral("Закрыть"));
}

TEST_F(PickerTest, TwoThousandServersCreateOnlyTheRowsOnScreenAndJumpToThePinnedOne) {
    QStringList titles;
    for (int i = 0; i < 2000; ++i) {
        titles.append(QStringLiteral("Germany %1 Frankfurt").arg(i));
    }
    source.setKey(titles);
    source.status.pinned = source.server(QStringLiteral("Germany 1500 Frankfurt"));
    open();
    const int rows = static_cast<int>(dialog->list()->findChildren<LocationRow*>().size());
    // Far fewer row widgets than the 2001 lines: a row exists for what is on screen and is reused
    // as the list moves.
    EXPECT_LT(rows, 30);
    // The pinned line (1501 with the automatic row first) is on screen and focused.
    LocationRow* pinned = dialog->list()->rowAt(1501);
    ASSERT_NE(pinned, nullptr);
    EXPECT_TRUE(pinned->hasFocus());
    // Focus alone would not show that the list had scrolled, so the row's rectangle is also tested
    // against the visible area.
    EXPECT_TRUE(dialog->list()->viewport()->rect().intersects(pinned->geometry()));

    // Scrolling hands the rows on without making new ones.
    dialog->list()->verticalScrollBar()->setValue(0);
    EXPECT_EQ(names().value(0), QStringLiteral("Automatic, N/A"));
    // The wheel scrolls the list (a real wheel event over a row, which ignores it, reaches the
    // list's viewport; a test's own event is not passed on, so it goes there directly).
    QWidget* viewport = dialog->list()->viewport();
    const QPointF inside = dialog->list()->rowAt(1)->geometry().center();
    // An angle delta of -120 is one standard wheel notch towards the end of the list.
    QWheelEvent wheel(inside, viewport->mapToGlobal(inside), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    EXPECT_GT(dialog->list()->verticalScrollBar()->value(), 0);
    EXPECT_NE(names().value(0), QStringLiteral("Automatic, N/A"));
    // After a jump to the top and a wheel step the number of widgets is unchanged, so scrolling
    // neither leaks rows nor adds any.
    EXPECT_EQ(dialog->list()->findChildren<LocationRow*>().size(), rows);
}

TEST_F(PickerTest, ArrowKeysReachLinesThatAreNotOnScreenYet) {
    QStringList titles;
    for (int i = 0; i < 100; ++i) {
        titles.append(QStringLiteral("Server %1").arg(i));
    }
    source.setKey(titles);
    open();
    LocationRow* automatic = dialog->list()->rowAt(0);
    // With nothing pinned the focus starts on the automatic row, which is where the keys below are
    // sent.
    ASSERT_TRUE(automatic->hasFocus());
    QTest::keyClick(automatic, Qt::Key_End);
    LocationRow* last = dialog->list()->rowAt(100);
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(last->hasFocus());
    QTest::keyClick(last, Qt::Key_Up);
    LocationRow* before = dialog->list()->rowAt(99);
    ASSERT_NE(before, nullptr);
    EXPECT_TRUE(before->hasFocus());
    QTest::keyClick(before, Qt::Key_Return);
    EXPECT_EQ(source.locationCalls, QList<std::optional<QString>>{QStringLiteral("Server 98")});
}

TEST_F(PickerTest, FocusFollowsThePointerFromRowToRow) {
    source.setKey({QStringLiteral("Germany"), QStringLiteral("Finland")});
    open();
    LocationRow* germany = dialog->list()->rowAt(1);
    LocationRow* finland = dialog->list()->rowAt(2);
    QTest::mouseMove(germany);
    // The focus may arrive a moment after the pointer, so the check waits instead of reading it at
    // once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return germany->hasFocus(); }, 2000));
    QTest::mouseMove(finland);
    EXPECT_TRUE(QTest::qWaitFor([&] { return finland->hasFocus(); }, 2000));
    EXPECT_FALSE(germany->hasFocus());
}

TEST_F(PickerTest, ALongTagLineScrollsAndAShortOneStandsStill) {
    source.setKey({QStringLiteral("Germany"), QStringLiteral("Finland")});
    QStringList many;
    for (int i = 0; i < 500; ++i) {
        many.append(QStringLiteral("streaming-%1").arg(i));
    }
    // The tags go into the source before the dialog opens; five hundred of them are wider than the
    // row, while the single "fast" fits.
    source.server(QStringLiteral("Germany"))->tags = many;
    source.server(QStringLiteral("Finland"))->tags = {QStringLiteral("fast")};
    open();
    MarqueeLabel* longLine = dialog->list()->rowAt(1)->tagsLine();
    MarqueeLabel* shortLine = dialog->list()->rowAt(2)->tagsLine();
    EXPECT_TRUE(longLine->scrolls());
    EXPECT_FALSE(shortLine->scrolls());
    // scrolls() tells only that the line is meant to move; a growing offset shows that the
    // animation really runs.
    EXPECT_TRUE(QTest::qWaitFor([&] { return longLine->offset() > 0; }, 3000));
    EXPECT_EQ(shortLine->offset(), 0);
}

TEST_F(PickerTest, BadInputShowsASaneScreen) {
    source.setKey(
        {QStringLiteral("Nowhere"), QString(10000, QLatin1Char('W')), QStringLiteral("Finland")});
    open();
    // Grabbing a row forces it to paint itself, so the unknown country and the ten thousand letter
    // title go through the drawing code and not just through the model.
    for (LocationRow* row : dialog->list()->visibleRows()) {
        (void)row->grab();
    }
    EXPECT_EQ(dialog->list()->rowAt(1)->shownFlag(), QStringLiteral("assets/flags/notfound.webp"));
    EXPECT_EQ(dialog->list()->rowAt(3)->shownFlag(), QStringLiteral("assets/flags/Finland.webp"));
    const QString shown = dialog->list()->rowAt(2)->shownTitle();
    // U+2026 is the ellipsis: the long title is cut to what fits, well under a hundred characters
    // of its ten thousand.
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
    EXPECT_LT(shown.size(), 100);

    // A flag picture that fails to load.
    LocationPickerModel::Row broken = dialog->list()->rowAt(3)->row();
    // The path is well formed but names no picture, so the failure comes only when the row tries
    // to load it; the row must then fall back to the not-found flag.
    broken.flag = QStringLiteral("assets/flags/Atlantis.webp");
    dialog->list()->rowAt(3)->setRow(broken);
    (void)dialog->list()->rowAt(3)->grab();
    EXPECT_EQ(dialog->list()->rowAt(3)->shownFlag(), QStringLiteral("assets/flags/notfound.webp"));

    QLineEdit* field = dialog->searchBox()->field();
    field->setText(QString(10000, QLatin1Char('f')));
    // A search without a match still lists the three servers.
    EXPECT_EQ(names().size(), 3);
    field->setText(QString::fromUtf8("🇫🇮🙂🙂"));
    EXPECT_EQ(names().size(), 3);
}

TEST_F(PickerTest, OverTheRealConnectionWithoutKeyTheAutomaticRowAndTheStoredOrder) {
    // The fake native layer is put in place before the connection is built, so the connection
    // finds it from the start.
    FakeNative::install();
    NetAdapters adapters;
    DeploymentSettings deployment;
    ConnectionProvider connection(prefs, dll, adapters, deployment);
    // Opened by hand because the fixture's open() is tied to the fake source. The fixture's dialog
    // pointer stays null here, so names() cannot be used in this test.
    auto* picker = new ChangeLocationDialog(appState, connection);
    QSignalSpy firstFrame(picker, &ChangeLocationDialog::firstFrameShown);
    const DialogOptions options = ChangeLocationDialog::dialogOptions();
    navigator->showDialog(picker, options);
    ASSERT_TRUE(firstFrame.wait(5000));
    const QList<LocationRow*> rows = picker->list()->visibleRows();
    // Without a key there are no servers, and the automatic row is all that is left.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0]->accessibleName(), QStringLiteral("Automatic, N/A"));

    // The order in force is not stored again; the other one is, and its button turns green.
    ASSERT_EQ(connection.locationMonitor().sortType(), VlessSortType::byPing);
    click(picker->sortButton());
    click(picker->byPingButton());
    // An empty value shows that pressing the order already in force wrote nothing, not even the
    // default.
    EXPECT_EQ(prefs.value(Preferences::keyVlessSortingType), std::nullopt);
    click(picker->alphabeticallyButton());
    EXPECT_EQ(prefs.value(Preferences::keyVlessSortingType), QStringLiteral("byAlphabet"));
    EXPECT_TRUE(picker->alphabeticallyButton()->isActive());
    EXPECT_FALSE(picker->byPingButton()->isActive());

    click(picker->list()->visibleRows().value(0));
    EXPECT_FALSE(navigator->isOpen(picker));
}

}  // namespace
