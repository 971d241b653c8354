// The root screen's blocking layers and the main page, through real clicks.
#include <QLabel>
#include <QLineEdit>
#include <QUuid>
#include <memory>

#include "fakes/test_tls.h"
#include "screen_fixture.h"
#include "support/fake_cores.h"
#include "support/process_ports.h"
#include "support/vless_link.h"
#include "ui/about_tab.h"
#include "ui/barrier.h"
#include "ui/error_dialog.h"
#include "ui/forbidden_version_panel.h"
#include "ui/inform_dialog.h"
#include "ui/key_card_list.h"
#include "ui/key_card_new.h"
#include "ui/key_page_new.h"
#include "ui/kit/my_button.h"
#include "ui/kit/my_button_b.h"
#include "ui/kit/my_label.h"
#include "ui/kit/my_tab_bar_button.h"
#include "ui/main_page.h"
#include "ui/new_version_dialog.h"
#include "ui/vpn_tab.h"

namespace {

// A widget counts as inside itself, which isAncestorOf alone would deny. A null widget is inside
// nothing, so a lookup that found no widget fails the check instead of crashing.
bool inside(const QWidget* ancestor, const QWidget* w) {
    return w && (w == ancestor || ancestor->isAncestorOf(w));
}

// The order of the host's children, bottom to top.
int stackIndex(const QWidget* w) {
    // Qt paints children in this order and raise() moves a widget to its end, so a higher index
    // lies further up. Two indices can be compared just when both widgets have the same parent.
    // The const_cast serves the type indexOf expects and changes nothing.
    return static_cast<int>(w->parentWidget()->children().indexOf(const_cast<QWidget*>(w)));
}

// A key of one server, as the key store keeps it.
VpnKeyPtr sampleKey(const QString& title) {
    // A fresh id for each call keeps two sample keys apart even under the same title. The host
    // belongs to a range reserved for documentation, and the server entry is made by importing a
    // link's text instead of filling its fields by hand.
    auto key = std::make_shared<VpnKeyNew>();
    key->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    key->title = title;
    key->vlessStatics.append(VpnKeyImport::fromStaticLink(
        VlessLink{.host = QStringLiteral("192.0.2.1"), .title = QStringLiteral("Finland")}.text()));
    return key;
}

}  // namespace

// Adds keyboard helpers, prepared version answers and a stored old key to the screen fixture.
// Order matters in the tests: timings, preferences, settings and scripted native answers are set
// first, open() then builds the app from them, and the registry and window are used after that.
class MyAppTest : public ScreenFixture {
protected:
    // Makes the connection of the next open() stay in `disconnecting`, once holdDisconnecting
    // has started it, for as long as the test runs.
    void holdsDisconnecting() { connectionConfig.timings.pause = std::chrono::hours(1); }
    // Needs the registry, so it comes after open(), while holdsDisconnecting() has to come before
    // it. An hour's pause is far longer than the waits in these tests, so the state cannot settle
    // in between.
    void holdDisconnecting() { registry->connectionProvider().disconnect(); }

    // A key press as the window system delivers it: to the focused control, else the window.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(window->windowHandle(), key, modifiers);
    }

    // Tabs forwards and back under `layer`, the topmost layer: the focus is never beneath it,
    // and lands on `stop` when the layer has one. Gives the focused widgets in order.
    QList<QWidget*> tabAround(Barrier* layer) {
        // A null entry means that nothing had the focus after that press. Callers use this to tell
        // a layer with a control, whose button must occur in the list, from a layer without one,
        // where the whole list must be null.
        QList<QWidget*> seen;
        for (int i = 0; i < 12; ++i) {
            // Presses 0 to 8 are Tab and 9 to 11 are Shift+Tab, so the focus has nine chances to
            // slip out forwards and three backwards.
            press(i < 9 ? Qt::Key_Tab : Qt::Key_Backtab);
            QWidget* focused = QApplication::focusWidget();
            // No focus at all is accepted, since a layer may have no control. The message below
            // reads the class name, which is possible because a failure here implies a focused
            // widget. EXPECT is used because ASSERT cannot leave a function that returns a value.
            EXPECT_TRUE(!focused || inside(layer, focused))
                << "Tab " << i << " reached " << focused->metaObject()->className();
            seen.append(focused);
        }
        return seen;
    }

    // Marks the running version as forbidden and offers a newer one with a download address. The
    // address matters: a test below empties that list and expects no layer.
    json forbidden() {
        json next = version(
            "1.5.0",
            {{"download_urls",
              {downloads.url(QStringLiteral("/WINDOWS_TalvoVPN_1.5.0.exe")).toStdString()}}});
        return {{"current_version", version("1.4.7", {{"is_forbidden", true}})},
                {"new_version", next}};
    }

    // A beta newer than this version, offered to a user who receives betas.
    json betaOffered() {
        json next =
            version("1.5.0-beta",
                    {{"is_stable", false},
                     {"is_beta", true},
                     {"download_urls",
                      {downloads.url(QStringLiteral("/WINDOWS_TalvoVPN_b.exe")).toStdString()}}});
        // The beta flag belongs to the current version's entry, while the offer itself stands
        // under new_version. Both tests that use this answer also write the user's beta
        // preference, and do so before open().
        return {{"current_version", version("1.4.7", {{"has_beta", true}})}, {"new_version", next}};
    }

    // A key of the old store whose subscription never answers: its migration layer stays up.
    std::unique_ptr<FakeHttpServer> storeHangingLegacyKey() {
        // The subscription is served over https, so this comes before the app can ask for it.
        TestTls::trustInThisProcess();
        auto subscription = std::make_unique<FakeHttpServer>(FakeHttpServer::Scheme::https,
                                                             [](const FakeHttpServer::Request&) {
                                                                 FakeHttpServer::Reply reply;
                                                                 // The request is accepted but gets no answer, so the
                                                                 // conversion of the old key neither succeeds nor
                                                                 // fails while the server lives.
                                                                 reply.hang = true;
                                                                 return reply;
                                                             });
        subscription->listen();
        json legacy =
            json::array({{{"title", "old"},
                          {"access", subscription->url(QStringLiteral("/sub")).toStdString()}}});
        // The old store is a JSON array kept as text under one preference. It has to be written
        // before open(), so that the app finds it when it starts.
        preferences.setValue(Preferences::keyVpnKeysLegacy, QString::fromStdString(legacy.dump()));
        // The caller has to hold the server for the whole test. Destroying it would end the
        // hanging request, and the migration could then go on.
        return subscription;
    }
};

TEST_F(MyAppTest, ConnectionLayerShowsTheStateTextAndTakesEveryClick) {
    holdsDisconnecting();
    MyApp& root = open();
    EXPECT_EQ(root.connectionLayer(), nullptr);
    holdDisconnecting();
    // Checked without a wait, so the layer has to appear while disconnect() is still changing the
    // state.
    ASSERT_NE(root.connectionLayer(), nullptr);
    EXPECT_DOUBLE_EQ(root.connectionLayer()->opacity(), 0.7);
    EXPECT_FALSE(root.connectionLayer()->isDismissible());
    auto* text = root.connectionLayer()->findChild<QLabel*>(QStringLiteral("blockText"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QStringLiteral("Отключаемся..."));

    MyButtonB* settingsButton = root.mainPage()->settingsButton();
    EXPECT_TRUE(inside(root.connectionLayer(), topmostAt(settingsButton)));
    click(settingsButton);  // lands on the layer
    // The settings would have been a new route, so an empty stack shows that the click did not
    // reach the button beneath.
    EXPECT_FALSE(root.navigator()->canPop());

    registry->appState().changeLocale(registry->appState().localeCustom().enLocale());
    // The label was found before the change of language, so it has to be given the new text in
    // place. A layer rebuilt for the new language would leave this pointer behind.
    EXPECT_EQ(text->text(), QStringLiteral("Disconnecting..."));
}

TEST_F(MyAppTest, ConnectionLayerGoesAsSoonAsTheStateSettles) {
    // Long enough for the layer to be seen right after disconnect(), and short enough for the
    // state to settle well within the 5 seconds allowed below.
    connectionConfig.timings.pause = std::chrono::milliseconds(100);
    MyApp& root = open();
    ConnectionProvider& connection = registry->connectionProvider();
    connection.disconnect();
    EXPECT_NE(root.connectionLayer(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return root.connectionLayer() == nullptr; }, 5000));
}

TEST_F(MyAppTest, ForbiddenLayerStaysOverTheConnectionLayerAndAfterItsButton) {
    holdsDisconnecting();
    MyApp& root = open(forbidden());
    // The layer depends on the version answer, which arrives after open() has returned. Waiting
    // for it first makes sure that the connection layer is the later of the two.
    ASSERT_TRUE(QTest::qWaitFor([&] { return root.forbiddenLayer() != nullptr; }, 10000));
    holdDisconnecting();  // the connection layer comes later but must stay beneath
    ASSERT_NE(root.connectionLayer(), nullptr);
    // A lower index is painted earlier, so the connection layer lies beneath although it was made
    // last. The hit test on the settings button then confirms which of them takes the click.
    EXPECT_LT(stackIndex(root.connectionLayer()), stackIndex(root.forbiddenLayer()));
    EXPECT_TRUE(inside(root.forbiddenLayer(), topmostAt(root.mainPage()->settingsButton())));

    auto* panel = qobject_cast<ForbiddenVersionPanel*>(root.forbiddenLayer()->dialog());
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->buttons().size(), 1);
    click(panel->buttons().first());
    ASSERT_TRUE(QTest::qWaitFor([&] { return root.navigator()->canPop(); }, 5000));
    auto* dialog = qobject_cast<NewVersionDialog*>(root.navigator()->routes().last());
    ASSERT_NE(dialog, nullptr);
    // The dialog has to open above the forbidden layer. Beneath it, the layer would cover the
    // cancel button and take its clicks.
    EXPECT_TRUE(inside(dialog, topmostAt(dialog->cancelButton())));
    EXPECT_NE(root.forbiddenLayer(), nullptr);
    EXPECT_TRUE(root.forbiddenLayer()->isVisible());
    // The download runs against the local server in the fixture, and a recorded request is the
    // proof that it started.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !downloads.requests.isEmpty(); }, 5000))
        << "the download starts once the dialog is on screen";
}

TEST_F(MyAppTest, NoForbiddenLayerWithoutADownloadAddress) {
    json answer = forbidden();
    // Changes one thing in an otherwise forbidden answer, so the missing layer can be put down to
    // the empty address list.
    answer["new_version"]["download_urls"] = json::array();
    MyApp& root = open(answer);
    // The layer is null before the answer arrives too, so the check means something just after the
    // version has been looked up and pending events have run.
    ASSERT_TRUE(versionChecked());
    QApplication::processEvents();
    EXPECT_EQ(root.forbiddenLayer(), nullptr);
}

TEST_F(MyAppTest, MigrationLayerWhileLegacyKeysAreConverted) {
    const std::unique_ptr<FakeHttpServer> subscription = storeHangingLegacyKey();
    MyApp& root = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return root.migrationLayer() != nullptr; }, 5000));
    // The add button is the way to a new key, so it stands here for all that must stay out of
    // reach while old keys are converted.
    EXPECT_TRUE(inside(root.migrationLayer(), topmostAt(root.mainPage()->addButton())));
}

TEST_F(MyAppTest, TabsSwitchAndTheVpnTabIsKeptAlive) {
    MyApp& root = open();
    MainPage* page = root.mainPage();
    // Kept to compare at the end: the same pointer after a switch there and back shows that the
    // tab was hidden and not built again.
    VpnTab* vpn = page->vpnTab();
    EXPECT_EQ(page->aboutTab(), nullptr) << "the About tab is built when first shown";
    EXPECT_TRUE(page->tabButton(0)->isSelected());
    click(page->tabButton(1));
    EXPECT_EQ(page->currentTab(), 1);
    ASSERT_NE(page->aboutTab(), nullptr);
    EXPECT_TRUE(page->aboutTab()->isVisible());
    EXPECT_TRUE(page->tabButton(1)->isSelected());
    EXPECT_FALSE(page->tabButton(0)->isSelected());
    click(page->tabButton(0));
    EXPECT_EQ(page->currentTab(), 0);
    EXPECT_EQ(page->vpnTab(), vpn);
    EXPECT_TRUE(vpn->isVisible());
}

// Cards and the About tab are made after the tab bar, and Tab used to follow the order of
// making: header, tab bar, then the cards. Both ways round, Tab runs header, body, tab bar.
TEST_F(MyAppTest, TabRunsHeaderThenTabBodyThenTabBar) {
    MyApp& root = open();
    // Keyboard focus needs an active window. Without this, key presses could leave focusWidget()
    // null and fail the test for the wrong reason.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_TRUE(QTest::qWaitFor([this] { return keys.isLoaded(); }, 5000));
    keys.addKey(sampleKey(QStringLiteral("First")));
    keys.addKey(sampleKey(QStringLiteral("Second")));
    MainPage* page = root.mainPage();
    // Both cards have to exist before the rounds start, since the last one is used to prove that
    // Tab reaches the end of the list.
    ASSERT_NE(page->vpnTab()->list()->cardAt(1), nullptr);
    QWidget* header = page->settingsButton()->parentWidget();
    QWidget* bottom = page->tabButton(0)->parentWidget();

    for (int tab : {0, 1}) {
        click(page->tabButton(tab));
        // Read after the click, because the About tab does not exist until it is first shown.
        QWidget* body = tab == 0 ? static_cast<QWidget*>(page->vpnTab()) : page->aboutTab();
        // Numbers the parts in their wanted order: header 0, body 1, tab bar 2. A widget in none
        // of them gives -1, which breaks the sorting check because a 0 is put before it.
        const auto region = [&](QWidget* w) {
            return inside(header, w) ? 0 : inside(body, w) ? 1 : inside(bottom, w) ? 2 : -1;
        };
        for (bool forward : {true, false}) {
            SCOPED_TRACE(testing::Message()
                         << "tab " << tab << (forward ? ", Tab" : ", Shift+Tab"));
            page->settingsButton()->setFocus(Qt::OtherFocusReason);
            ASSERT_TRUE(page->settingsButton()->hasFocus());
            QList<int> regions;
            QWidget* focused = nullptr;
            int cardControls = 0;
            // Goes round until the focus is back on the settings button. The starting null lets
            // the first press happen, and the limit of 60 ends the test if the order never closes.
            for (int i = 0; i < 60 && focused != page->settingsButton(); ++i) {
                press(forward ? Qt::Key_Tab : Qt::Key_Backtab);
                focused = QApplication::focusWidget();
                ASSERT_NE(focused, nullptr);
                regions.append(region(focused));
                // Adds 1 for each stop inside the second card, and nothing while the About tab is
                // shown.
                cardControls += tab == 0 && inside(page->vpnTab()->list()->cardAt(1), focused);
            }
            ASSERT_EQ(focused, page->settingsButton()) << "one round";
            regions.removeLast();  // the settings button again
            // Backwards the parts come in falling order. Stops of 2, 2, 1, 1, 0 become 0, 1, 1, 2,
            // 2, so one sorting check serves both directions.
            if (!forward) {
                std::reverse(regions.begin(), regions.end());
            }
            regions.prepend(0);  // where the round began
            EXPECT_TRUE(std::is_sorted(regions.begin(), regions.end()))
                << QDebug::toString(regions).toStdString();
            // A round that skipped a part would still be sorted, so the body and the tab bar must
            // each have been visited.
            EXPECT_TRUE(regions.contains(1) && regions.contains(2))
                << QDebug::toString(regions).toStdString();
            // Compares two truths: on the first tab the card must have been reached, and on the
            // About tab the count must have stayed at 0.
            EXPECT_EQ(tab == 0, cardControls > 0) << "the last card's controls are reached";
        }
        // With nothing focused, Tab comes in at the header and Shift+Tab at the tab bar's end.
        QApplication::focusWidget()->clearFocus();
        press(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), page->settingsButton());
        QApplication::focusWidget()->clearFocus();
        press(Qt::Key_Backtab);
        EXPECT_EQ(QApplication::focusWidget(), page->tabButton(1));
    }
}

TEST_F(MyAppTest, VersionLabelAndHeader) {
    MyApp& root = open();
    EXPECT_EQ(root.mainPage()->versionLabel()->text(), QStringLiteral("v1.4.7"));
    // The alignment is a set of flags and may hold a vertical one as well, so the right flag is
    // tested alone and not by equality.
    EXPECT_TRUE(root.mainPage()->versionLabel()->alignment() & Qt::AlignRight);
    EXPECT_EQ(root.mainPage()->settingsButton()->accessibleName(), QStringLiteral("Настройки"));
}

TEST_F(MyAppTest, BetaBannerShowsTheNoticeFirstThenTheUpdateDialog) {
    preferences.writeIsReceiveBetaVersion(true);
    MyApp& root = open(betaOffered());
    MyButton* banner = root.mainPage()->updateBanner();
    // The banner exists from the start and stays hidden until the version answer arrives, so the
    // pointer can be taken before the wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return banner->isVisible(); }, 10000));
    EXPECT_EQ(banner->label(), registry->appState().localeCustom().text(TextKey::updateVPNClient));
    click(banner);
    ASSERT_TRUE(root.navigator()->canPop());
    auto* notice = qobject_cast<InformDialog*>(root.navigator()->routes().last());
    ASSERT_NE(notice, nullptr);
    ASSERT_EQ(notice->buttons().size(), 2);
    EXPECT_EQ(notice->buttons()[0]->label(), QStringLiteral("Обновить"));
    EXPECT_EQ(notice->buttons()[1]->label(), QStringLiteral("Закрыть"));
    // Compares the first 20 characters of the notice and leaves the rest unchecked.
    EXPECT_TRUE(notice->message().startsWith(registry->appState()
                                                 .localeCustom()
                                                 .text(TextKey::betaVersionNotificationWindows)
                                                 .left(20)));
    click(notice->buttons()[0]);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // canPop() comes first because last() must not be called on an empty list, which is
            // what the navigator has between the notice and the update dialog.
            return root.navigator()->canPop() &&
                   qobject_cast<NewVersionDialog*>(root.navigator()->routes().last());
        },
        5000));
    EXPECT_EQ(root.navigator()->routes().size(), 1) << "the notice closed before the dialog opened";
}

// Escape leaves the settings and the key page (also from the caret in a field) as their close
// buttons do, and the beta notice as a click beside it does, without running a button's action;
// the error dialog, which a click beside does not close, stays.
TEST_F(MyAppTest, EscapeClosesThePagesAndTheDialogsThatAClickBesideCloses) {
    preferences.writeIsReceiveBetaVersion(true);
    MyApp& root = open(betaOffered());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    MainPage* page = root.mainPage();
    Navigator* navigator = root.navigator();
    // Both buttons are cast to QWidget* because the list in braces needs one common type.
    for (QWidget* opener : {static_cast<QWidget*>(page->settingsButton()),
                            static_cast<QWidget*>(page->addButton())}) {
        click(opener);
        ASSERT_TRUE(navigator->canPop());
        // Watches the page, so the test can tell that Escape led to its deletion and did not
        // merely hide it.
        QPointer<QWidget> opened = navigator->routes().last();
        SCOPED_TRACE(opened->metaObject()->className());
        if (auto* keyPage = qobject_cast<KeyPageNew*>(opened)) {
            // The name field is filled some time after the page opens. Waiting for that makes sure
            // the click and the Escape meet a page that has finished its start.
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return !keyPage->nameField()->text().isEmpty(); }, 5000));
            click(keyPage->nameField());
            ASSERT_TRUE(keyPage->nameField()->hasFocus());
        }
        press(Qt::Key_Escape);
        EXPECT_FALSE(navigator->canPop());
        EXPECT_TRUE(QTest::qWaitFor([&] { return opened.isNull(); }, 5000));
    }

    ASSERT_TRUE(QTest::qWaitFor([&] { return page->updateBanner()->isVisible(); }, 10000));
    click(page->updateBanner());
    // value(0) gives null for an empty list, so a banner that opened nothing fails the check
    // instead of reading past the end.
    ASSERT_NE(qobject_cast<InformDialog*>(navigator->routes().value(0)), nullptr);
    press(Qt::Key_Escape);
    // An action started by a wrongly run button could be queued, so events are processed before
    // the stack is checked for an update dialog.
    QCoreApplication::processEvents();
    EXPECT_FALSE(navigator->canPop()) << "no update dialog either: no button ran";

    showErrorDialog(page, registry->appState(), QStringLiteral("Error: stays"));
    ASSERT_TRUE(navigator->canPop());
    press(Qt::Key_Escape);
    // A queued close gets its chance here, so the check below shows that Escape was ignored and
    // not just delayed.
    QCoreApplication::processEvents();
    EXPECT_TRUE(navigator->canPop());
}

TEST_F(MyAppTest, StableBannerOpensTheUpdateDialogAtOnce) {
    json next = version("1.5.0",
                        {{"download_urls",
                          {downloads.url(QStringLiteral("/WINDOWS_TalvoVPN.exe")).toStdString()}}});
    // Neither version carries a beta flag, so the click has no notice to show first, and the
    // update dialog must be there without a wait.
    MyApp& root = open({{"current_version", version("1.4.7")}, {"new_version", next}});
    MyButton* banner = root.mainPage()->updateBanner();
    ASSERT_TRUE(QTest::qWaitFor([&] { return banner->isVisible(); }, 10000));
    click(banner);
    ASSERT_TRUE(root.navigator()->canPop());
    EXPECT_NE(qobject_cast<NewVersionDialog*>(root.navigator()->routes().last()), nullptr);
}

TEST_F(MyAppTest, FirewallFailuresAfterTheFirstFrameShowInErrorDialogs) {
    // Scripted before open(), because the rules are checked by the app itself soon after its first
    // frame and no later call in the test starts it.
    FakeNative::script({{"CheckFirewallRule", "Error: the firewall service is not running"}});
    MyApp& root = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return root.navigator()->canPop(); }, 5000));
    auto* error = qobject_cast<ErrorDialog*>(root.navigator()->routes().first());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->errorText(), QStringLiteral("Error: the firewall service is not running"));
    // Both cores' rules were still renewed.
    const QStringList calls = FakeNative::calls();
    // filter() matches parts of a string. "AddFirewallRule " does not occur in
    // "AddXrayFirewallRule ", so the two counts stay apart, and a size of 1 means that each rule
    // was added exactly once despite the failed check.
    EXPECT_EQ(calls.filter(QStringLiteral("AddFirewallRule ")).size(), 1);
    EXPECT_EQ(calls.filter(QStringLiteral("AddXrayFirewallRule ")).size(), 1);
}

TEST_F(MyAppTest, AboutLinksWithoutAnAddressStayVisibleButInert) {
    // The address is removed before open(), so the About tab is built without it.
    settings.faqUrl.reset();
    MyApp& root = open();
    click(root.mainPage()->tabButton(1));
    AboutTab* about = root.mainPage()->aboutTab();
    ASSERT_NE(about, nullptr);
    ASSERT_EQ(about->linkLabels().size(), 7);
    MyLabel* faq = about->linkLabels()[6];
    EXPECT_TRUE(faq->isVisible());
    EXPECT_FALSE(faq->isEnabled());
    EXPECT_EQ(faq->label(), QStringLiteral("Частые вопросы"));
    // The first link is the counter-check: a tab that disabled all its links would pass the checks
    // above but fail here.
    EXPECT_TRUE(about->linkLabels()[0]->isEnabled());
}

// Tab used to walk under the panel to the add button, and Enter opened the key page over it: a
// forbidden version could still add keys and connect.
TEST_F(MyAppTest, TheKeyboardStaysOnTheForbiddenPanel) {
    MyApp& root = open(forbidden());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return root.forbiddenLayer() != nullptr; }, 10000));
    auto* panel = qobject_cast<ForbiddenVersionPanel*>(root.forbiddenLayer()->dialog());
    ASSERT_NE(panel, nullptr);
    MyButton* update = panel->buttons().first();

    // The list serves two checks: the update button must be among the stops, and tabAround has
    // already checked that no stop lay beneath the layer.
    const QList<QWidget*> seen = tabAround(root.forbiddenLayer());
    EXPECT_TRUE(seen.contains(update)) << "Tab reaches the update button";
    EXPECT_FALSE(root.navigator()->canPop());
    // Enter and Space where the user's Tabs left the focus open no page beneath.
    press(Qt::Key_Return);
    press(Qt::Key_Space);
    // The Tabs may have ended on the update button, and then the two keys rightly open the update
    // dialog. With the focus elsewhere no route exists and the loop does nothing, so either
    // outcome passes while a page from beneath fails.
    for (QWidget* route : root.navigator()->routes()) {
        EXPECT_NE(qobject_cast<NewVersionDialog*>(route), nullptr)
            << route->metaObject()->className() << " opened under the panel";
    }
    // Clears what the keys may have opened, so that the dialog expected below can come from the
    // next Return alone.
    root.navigator()->pop();
    ASSERT_FALSE(root.navigator()->canPop());

    // The update button itself still answers the keyboard.
    while (QApplication::focusWidget() != update) {
        press(Qt::Key_Tab);
        // The focus may be nowhere between two stops, but a stop outside the panel ends the test.
        ASSERT_TRUE(!QApplication::focusWidget() || inside(panel, QApplication::focusWidget()));
    }
    press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return root.navigator()->canPop(); }, 5000));
    EXPECT_NE(qobject_cast<NewVersionDialog*>(root.navigator()->routes().last()), nullptr);
    EXPECT_NE(root.forbiddenLayer(), nullptr);
}

// Seven Tabs used to reach the card's button under "Connecting...", and Enter started a
// disconnect in the middle of the connect.
TEST_F(MyAppTest, TheKeyboardCannotReachTheCardUnderTheConnectionLayer) {
    FakeCores::install();
    preferences.writeConnectMode(ConnectMode::proxy);
    FakeHttpServer check(FakeHttpServer::Scheme::http, [](const FakeHttpServer::Request&) {
        return FakeHttpServer::Reply::of(204, {});
    });
    check.listen();
    // The app's connectivity check is pointed at the local server, which answers 204, so the test
    // needs no outside network. Like the timings below, this is set before open().
    settings.connectivityCheckUrl = check.url(QStringLiteral("/generate_204"));
    connectionConfig.timings.pause = std::chrono::hours(1);
    connectionConfig.portRange = processPortRange();
    MyApp& root = open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_TRUE(QTest::qWaitFor([this] { return keys.isLoaded(); }, 5000));
    keys.addKey(sampleKey(QStringLiteral("Card")));
    ConnectionProvider& connection = registry->connectionProvider();
    ASSERT_NE(root.mainPage()->vpnTab()->list()->cardAt(0), nullptr);
    click(root.mainPage()->vpnTab()->list()->cardAt(0)->connectButton());
    // Checked right after the click, so the card has to start connecting at once. This is the
    // state that the long pause then holds while the keys are pressed.
    ASSERT_EQ(connection.state(), ConnectionProviderState::connecting);
    ASSERT_NE(root.connectionLayer(), nullptr);
    // Records each state reported from here on. Looking at the final state alone would miss a
    // disconnect that had begun and been followed by a new connect.
    std::vector<ConnectionProviderState> states;
    QObject::connect(&connection, &ConnectionProvider::changed,
                     [&] { states.push_back(connection.state()); });

    for (QWidget* focused : tabAround(root.connectionLayer())) {
        EXPECT_EQ(focused, nullptr) << "the connection layer has no control";
    }
    press(Qt::Key_Return);
    press(Qt::Key_Space);
    EXPECT_EQ(connection.state(), ConnectionProviderState::connecting);
    EXPECT_TRUE(std::find(states.begin(), states.end(), ConnectionProviderState::disconnecting) ==
                states.end());
    EXPECT_FALSE(root.navigator()->canPop());

    // The window goes first, because its widgets use the services in the registry. The registry
    // has to go before the test returns, since the lambda above writes to the local list of
    // states. The wait then shows that no core process was left running.
    window.reset();
    registry.reset();
    EXPECT_TRUE(QTest::qWaitFor([] { return FakeCores::runningCores().isEmpty(); }, 5000));
}

// Over the forbidden panel, the migration layer leaves the keyboard nothing: not even the
// panel's update button beneath it.
TEST_F(MyAppTest, TheKeyboardReachesNothingUnderTheMigrationLayer) {
    const std::unique_ptr<FakeHttpServer> subscription = storeHangingLegacyKey();
    MyApp& root = open(forbidden());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Waits for both layers, because the test is about their overlap. With the migration layer
    // alone there would be no update button beneath it to protect.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return root.migrationLayer() != nullptr && root.forbiddenLayer() != nullptr; },
        10000));
    for (QWidget* focused : tabAround(root.migrationLayer())) {
        EXPECT_EQ(focused, nullptr) << "the migration layer has no control";
    }
    press(Qt::Key_Return);
    press(Qt::Key_Space);
    // The update dialog would appear here if Return or Space had still reached the panel's button.
    EXPECT_FALSE(root.navigator()->canPop());
}
