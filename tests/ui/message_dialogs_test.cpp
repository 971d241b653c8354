/*
 * Opens the message dialogs on a live window, answers them with mouse clicks and checks their
 * texts, buttons, barrier and the result their caller receives. Most tests follow one path: call a
 * show function, wrap its result in track(), fetch the dialog from the top of the navigator's
 * routes, then press a button or the barrier beside it. The tracked outcome tells through done
 * whether the call has ended, and through answer which choice it gave. The fixture supplies the
 * shared window, navigator and app state, and switches to English before each test, which the
 * English literals rely on. Texts looked up by key follow the current language instead.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QDesktopServices>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>

#include "connection/connection_provider.h"
#include "connection/net_adapters.h"
#include "core/deployment_settings.h"
#include "core/preferences.h"
#include "dialog_answer.h"
#include "fakes/fake_http_server.h"
#include "fakes/fake_native/fake_native_files.h"
#include "models/app_state.h"
#include "platform/dll.h"
#include "ui/alien_key_dialog.h"
#include "ui/barrier.h"
#include "ui/change_connected_key_dialog.h"
#include "ui/delete_key_dialog.h"
#include "ui/error_dialog.h"
#include "ui/forbidden_version_panel.h"
#include "ui/inform_dialog.h"
#include "ui/kit/my_button.h"
#include "ui/navigator.h"
#include "ui_test_window.h"

namespace {

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

// Receives what the dialogs hand to the browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Kept in order of arrival. The alien key test clears it before each case, so a comparison
    // sees the addresses of that case alone.
    QList<QUrl> opened;
public Q_SLOTS:
    // QDesktopServices calls the handler by its name through the meta-object system, so this has
    // to stay a slot in a Q_OBJECT class, and its name has to match the "open" passed to
    // setUrlHandler.
    void open(const QUrl& url) { opened.append(url); }
};

// One and the same address fills all three base entries, so no test here depends on which of them
// a request would use.
Api::Config unreachableBackend() {
    const QString base =
        FakeHttpServer::refusedBaseUrl(FakeHttpServer::Scheme::http) + QStringLiteral("/api/");
    return Api::Config{{base, base, base}, QStringLiteral("lists-code"), QStringLiteral("qr-code")};
}

// Member order matters. The app state is built from prefs and dll, so they come before it, and the
// window comes after it, so the window and the dialogs in it are destroyed while the app state
// they were given still exists.
struct MessageDialogs : testing::Test {
    Preferences prefs;
    Dll dll;
    AppState appState{unreachableBackend(), prefs, dll};
    UiTestWindow window;
    // Navigator and from are children of the window, which deletes them, so neither may be deleted
    // by hand. Dialogs shown with from turn up in this navigator although the calls never name it.
    Navigator* navigator = new Navigator(&window);
    QWidget* from = new QWidget(&window);

    // The language is set before anything is shown, because tests compare with literals such as
    // "Error" and "OK". A failed ASSERT here makes GoogleTest skip the test body, so no test
    // clicks in a window that did not open.
    void SetUp() override {
        appState.changeLocale(appState.localeCustom().enLocale());
        ASSERT_TRUE(window.showAndActivate());
    }

    // Looks the key up at the moment of the call, so the same key gives the Russian text once a
    // test has changed the locale.
    QString text(const char* key) const {
        return appState.localeCustom().text(QString::fromUtf8(key));
    }

    // The dialog on top, as the user sees it.
    template <typename Dialog>
    Dialog* top() const {
        // The last route is the topmost one. The result is null both when nothing is open and when
        // the top route is of another type, so one ASSERT_NE in a test covers both.
        const QList<QWidget*> routes = navigator->routes();
        return routes.isEmpty() ? nullptr : qobject_cast<Dialog*>(routes.last());
    }

    // Reads the buttons anew on each call and keeps their order, so calling it again after a
    // change of language shows whether the labels followed, and a label's place is also the index
    // to press.
    static QStringList labels(const MessageDialog* dialog) {
        QStringList result;
        for (const MyButton* b : dialog->buttons()) {
            result.append(b->label());
        }
        return result;
    }

    // Clicks near the barrier's top left corner, a spot the dialog must leave free. A failed
    // ASSERT leaves just this helper, and the calling test runs on.
    void clickBarrier(QWidget* dialog) {
        Barrier* barrier = navigator->barrierOf(dialog);
        ASSERT_NE(barrier, nullptr);
        QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(3, 3));
    }

    // Without a position, QTest clicks the middle of the button.
    static void press(MyButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
};

}  // namespace

TEST_F(MessageDialogs, AnErrorStaysUntilOkAndOkClosesItAlone) {
    // A page of its own lies under the dialog here, so the last check can tell that OK removed the
    // dialog and left the page in place.
    QPointer<QWidget> page = new QWidget;
    navigator->push(page);
    auto outcome =
        track(showErrorDialog(page, appState, QStringLiteral("Start xray failed: boom")));
    auto* dialog = top<ErrorDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title(), QStringLiteral("Error"));
    EXPECT_EQ(dialog->accessibleName(), QStringLiteral("Error"));
    EXPECT_EQ(dialog->titlePicture(), QStringLiteral("assets/error.webp"));
    EXPECT_EQ(dialog->errorText(), QStringLiteral("Start xray failed: boom"));
    EXPECT_EQ(labels(dialog), QStringList{QStringLiteral("OK")});
    EXPECT_DOUBLE_EQ(navigator->barrierOf(dialog)->opacity(), 0.8);

    clickBarrier(dialog);
    // Gives a close that was merely queued the chance to happen. Without it, the two checks below
    // could pass just because the event loop had not run yet.
    QCoreApplication::processEvents();
    EXPECT_FALSE(outcome->done);
    EXPECT_TRUE(navigator->isOpen(dialog));

    press(dialog->buttons().first());
    // Checked with no wait after the click, so the call has to end while the click is being
    // handled.
    EXPECT_TRUE(outcome->done);
    EXPECT_EQ(navigator->routes(), QList<QWidget*>{page});
}

TEST_F(MessageDialogs, ALongErrorScrollsFromItsStartToItsEndWithOkInSight) {
    // A firewall or core error far longer than the window, with words to find at both ends.
    QString text = QStringLiteral("FIRST ");
    // Numbers 0 to 9 add 45 characters each and 10 to 79 add 46, so 450 + 3220, with the 10 of
    // "FIRST " and "LAST", makes 3680 characters in all.
    for (int i = 0; i < 80; ++i) {
        text += QStringLiteral("netsh advfirewall rule %1 could not be added; ").arg(i);
    }
    text += QStringLiteral("LAST");
    auto outcome = track(showErrorDialog(from, appState, text));
    auto* dialog = top<ErrorDialog>();
    ASSERT_NE(dialog, nullptr);
    // Lets pending layout work finish, since the checks that follow read positions and sizes.
    QCoreApplication::processEvents();

    // The dialog keeps inside the window, and its OK button is whole and inside the dialog.
    EXPECT_TRUE(window.rect().contains(dialog->geometry())) << dialog->height();
    MyButton* ok = dialog->buttons().first();
    ASSERT_TRUE(ok->isVisible());
    // A layout short of space can squeeze a button while it still counts as visible, so its height
    // is held against its size hint. Its corner is mapped to the dialog because a widget's own
    // position is relative to its direct parent.
    EXPECT_GE(ok->height(), ok->sizeHint().height());
    EXPECT_TRUE(dialog->rect().contains(QRect(ok->mapTo(dialog, QPoint(0, 0)), ok->size())));

    // The whole text is laid out, and the scroll bar brings each end into the body's view.
    QLabel* body = nullptr;
    // The body label is recognised by holding exactly the text that was passed in. A shortened or
    // altered text would leave body null and stop the test below.
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
        if (label->text() == text) {
            body = label;
        }
    }
    ASSERT_NE(body, nullptr);
    // For a wrapped text, heightForWidth gives the height its lines need at the current width. A
    // lower label would cut off the last lines even with the scroll bar at its end.
    EXPECT_GE(body->height(), body->heightForWidth(body->width()));
    QScrollArea* scroll = dialog->scrollArea();
    ASSERT_NE(scroll, nullptr) << "the body does not scroll";
    EXPECT_EQ(scroll->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QScrollBar* bar = scroll->verticalScrollBar();
    // A maximum of 0 would mean there is nothing to scroll, and the checks at the start and the
    // end would then say nothing about scrolling.
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(body->mapTo(scroll->viewport(), QPoint(0, 0)).y(), 0) << "the start is in view";
    // A turn of the mouse wheel over the text scrolls it.
    const QPoint over = scroll->viewport()->rect().center();
    // An angle delta of 120 is one notch of a common wheel, and the negative sign turns it towards
    // the user, which moves the text up and makes the bar's value grow from 0.
    QWheelEvent wheel(over, scroll->viewport()->mapToGlobal(over), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(scroll->viewport(), &wheel);
    EXPECT_GT(bar->value(), 0);
    bar->setValue(bar->maximum());
    // Maps the body's lower edge into the viewport. With a body of 2000 and a viewport of 300
    // pixels, the bar ends at 1700, so that edge lies at 2000 - 1700 = 300, exactly the viewport's
    // height.
    EXPECT_EQ(body->mapTo(scroll->viewport(), QPoint(0, body->height())).y(),
              scroll->viewport()->height())
        << "the end is in view";

    press(ok);
    EXPECT_TRUE(outcome->done);
}

TEST_F(MessageDialogs, CloseOnButtonDecidesWhetherTheButtonClosesFirst) {
    for (const bool closeOnButton : {true, false}) {
        bool openWhenTapped = false;
        // Declared ahead of the buttons because their action captures it by reference. The dialog
        // is created afterwards, from those buttons, and the action reads the pointer when the
        // press comes.
        QWidget* dialog = nullptr;
        const QList<DialogButton> buttons{DialogButton{
            QStringLiteral("go"), [&] { openWhenTapped = navigator->isOpen(dialog); }}};
        dialog = new ErrorDialog(appState, QStringLiteral("text"), true, closeOnButton, buttons);
        auto outcome = track(navigator->showDialog(dialog, DialogOptions{false, 0.8}));
        press(static_cast<ErrorDialog*>(dialog)->buttons().first());
        // With closeOnButton true, the dialog has left the navigator when the action runs and the
        // call is done. With false, the action still finds it open and the call goes on.
        EXPECT_EQ(openWhenTapped, !closeOnButton) << closeOnButton;
        EXPECT_EQ(outcome->done, closeOnButton) << closeOnButton;
        // The pass with false leaves its dialog open, so it is closed here and does not stay
        // behind when the test ends.
        navigator->closeDialog(dialog);
    }
}

TEST_F(MessageDialogs, TheForbiddenVersionPanelStaysAfterItsButtonAndFollowsTheLanguage) {
    int updates = 0;
    // The panel is a plain child of the window, not a route of the navigator, so it has to be
    // placed and shown by hand.
    auto* panel = new ForbiddenVersionPanel(
        appState, [&] { ++updates; }, &window);
    panel->setGeometry(20, 200, 350, 300);
    panel->show();
    EXPECT_TRUE(panel->isWarning());
    EXPECT_FALSE(panel->closeOnButton());
    EXPECT_EQ(panel->title(), QStringLiteral("Warning"));
    EXPECT_EQ(panel->titlePicture(), QStringLiteral("assets/alert.webp"));
    EXPECT_EQ(panel->errorText(), text("isForbiddenVersionDescr"));
    ASSERT_EQ(labels(panel), QStringList{QStringLiteral("update")});
    press(panel->buttons().first());
    // The second press shows that the panel not only stays visible but still reacts, which is why
    // two updates are expected.
    press(panel->buttons().first());
    EXPECT_EQ(updates, 2);
    EXPECT_TRUE(panel->isVisible());

    appState.changeLocale(appState.localeCustom().ruLocale());
    // The literal pins the language. Comparing with text() alone would also pass if neither the
    // panel nor the lookup had changed.
    EXPECT_EQ(panel->title(), QStringLiteral("Внимание"));
    EXPECT_EQ(panel->errorText(), text("isForbiddenVersionDescr"));
    EXPECT_EQ(labels(panel), QStringList{text("update")});
}

TEST_F(MessageDialogs, InformDialogWithoutButtonsHasOneOkWithButtonsExactlyThose) {
    auto plain = track(InformDialog::show(from, QStringLiteral("To view the locations")));
    auto* dialog = top<InformDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title(), QStringLiteral("Info"));
    EXPECT_EQ(dialog->titlePicture(), QStringLiteral("assets/question.png"));
    EXPECT_EQ(labels(dialog), QStringList{QStringLiteral("OK")});
    EXPECT_EQ(dialog->scrollArea()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    press(dialog->buttons().first());
    EXPECT_TRUE(plain->done);

    QStringList ran;
    // Starts as true, so an action that never ran cannot pass the EXPECT_FALSE below.
    bool openWhenRun = true;
    const QList<DialogButton> buttons{
        DialogButton{QStringLiteral("Update"),
                     [&] {
                         ran.append(QStringLiteral("update"));
                         // No page was pushed in this test, so canPop() is true just while a
                         // dialog is open.
                         openWhenRun = navigator->canPop();
                     }},
        DialogButton{QStringLiteral("Close"), [&] { ran.append(QStringLiteral("close")); }}};
    auto two = track(InformDialog::show(from, QStringLiteral("beta"), buttons));
    dialog = top<InformDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(labels(dialog), (QStringList{QStringLiteral("Update"), QStringLiteral("Close")}));
    press(dialog->buttons().first());
    EXPECT_EQ(ran, QStringList{QStringLiteral("update")});
    EXPECT_FALSE(openWhenRun);  // closed before its action ran
    EXPECT_TRUE(two->done);
}

TEST_F(MessageDialogs, AnInformDialogNobodyWaitsForStillRunsToItsEnd) {
    int ran = 0;
    {
        // The caller starts it and returns, as the key card does.
        const QList<DialogButton> buttons{DialogButton{QStringLiteral("OK"), [&] { ++ran; }}};
        (void)InformDialog::show(from, QStringLiteral("not connected"), buttons);
    }
    auto* dialog = top<InformDialog>();
    ASSERT_NE(dialog, nullptr);
    // Becomes null when the dialog is destroyed. The dialog leaves the navigator at once but may
    // be deleted later by the event loop, hence the wait at the end.
    QPointer<InformDialog> guard(dialog);
    press(dialog->buttons().first());
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(navigator->canPop());
    EXPECT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 5000));
}

TEST_F(MessageDialogs, AClickBesideAnInformDialogClosesItWithoutRunningItsButtons) {
    int ran = 0;
    // The button is there to be counted: closing through the barrier must leave ran at 0.
    const QList<DialogButton> buttons{DialogButton{QStringLiteral("a"), [&] { ++ran; }}};
    auto outcome = track(InformDialog::show(from, QStringLiteral("text"), buttons));
    auto* dialog = top<InformDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_DOUBLE_EQ(navigator->barrierOf(dialog)->opacity(), 0.8);
    clickBarrier(dialog);
    EXPECT_TRUE(QTest::qWaitFor([&] { return outcome->done; }, 5000));
    EXPECT_EQ(ran, 0);
    EXPECT_FALSE(navigator->canPop());
}

TEST_F(MessageDialogs, AlienKeyWarningTextsButtonsAndAnswers) {
    UrlCatcher browser;
    // The handler replaces the system's browser for the whole process and points to a local
    // object, so it is taken back after the cases.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
    const QString purchase = QStringLiteral("https://shop.example/ru/buy");
    // One row for each way out: the second button answers true under either text, the buy button
    // answers false, and the barrier gives no answer at all.
    struct Case {
        bool isBase64;
        const char* body;
        const char* second;
        int press;  // -1: the barrier
        std::optional<bool> answer;
    } cases[] = {
        {true, "base64KeyDescr", "continue", 1, true},
        {false, "alienKeyDescr", "riskDataButton", 1, true},
        {false, "alienKeyDescr", "riskDataButton", 0, false},
        {true, "base64KeyDescr", "continue", -1, std::nullopt},
    };
    for (const Case& c : cases) {
        browser.opened.clear();
        auto outcome = track(AlienKeyDialog::show(from, appState, purchase, c.isBase64));
        auto* dialog = top<AlienKeyDialog>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->title(), text("warning"));
        EXPECT_EQ(dialog->titlePicture(), QStringLiteral("assets/alert.webp"));
        EXPECT_EQ(dialog->bodyText(), text(c.body));
        EXPECT_EQ(labels(dialog), (QStringList{text("buyKey"), text(c.second)}));
        EXPECT_DOUBLE_EQ(navigator->barrierOf(dialog)->opacity(), 0.75);
        if (c.press < 0) {
            clickBarrier(dialog);
        } else {
            press(dialog->buttons()[c.press]);
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return outcome->done; }, 5000));
        EXPECT_EQ(outcome->answer, c.answer) << c.press;
        // The buy button has index 0 and is the one that opens the address. The other ways out,
        // the barrier included, must leave the list empty.
        EXPECT_EQ(browser.opened, c.press == 0 ? QList<QUrl>{QUrl(purchase)} : QList<QUrl>{});
        EXPECT_FALSE(navigator->canPop());
    }
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));

    // A purchase address that is no web page is not handed to the system; the key is still
    // refused.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &browser, "open");
    browser.opened.clear();
    auto outcome = track(AlienKeyDialog::show(from, appState, QStringLiteral("file:///bin/sh")));
    ASSERT_NE(top<AlienKeyDialog>(), nullptr);
    press(top<AlienKeyDialog>()->buttons()[0]);
    EXPECT_EQ(outcome->answer, std::optional<bool>(false));
    EXPECT_TRUE(browser.opened.isEmpty());
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

TEST_F(MessageDialogs, DisconnectAnswersTrueBeforeTheDisconnectionHasFinished) {
    FakeNative::install();
    NetAdapters adapters;
    DeploymentSettings deployment;
    ConnectionProvider connection(prefs, dll, adapters, deployment);
    // Indexed by pressed: 0 is "disconnect", 1 is "notDisconnect" and 2 the barrier, which closes
    // the dialog without an answer.
    const std::optional<bool> expected[] = {true, false, std::nullopt};
    for (int pressed = 0; pressed < 3; ++pressed) {
        auto outcome = track(showChangeConnectedKeyDialog(from, appState, connection));
        auto* dialog = top<ChangeConnectedKeyDialog>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->title(), text("warning"));
        EXPECT_EQ(dialog->bodyText(), text("changeConnectedKeyDescr"));
        EXPECT_EQ(labels(dialog), (QStringList{text("disconnect"), text("notDisconnect")}));
        if (pressed < 2) {
            press(dialog->buttons()[pressed]);
        } else {
            clickBarrier(dialog);
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return outcome->done; }, 5000));
        EXPECT_EQ(outcome->answer, expected[pressed]);
        if (pressed == 0) {
            // The caller already has its answer while the state is still `disconnecting`. The wait
            // that follows lets it settle, because the next two passes expect to find `disconnect`
            // untouched.
            EXPECT_EQ(connection.state(), ConnectionProviderState::disconnecting);
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return connection.state() == ConnectionProviderState::disconnect; }, 10000));
        } else {
            EXPECT_EQ(connection.state(), ConnectionProviderState::disconnect);
        }
    }
}

TEST_F(MessageDialogs, YesDeleteClosesBeforeDeletingNoAndBesideDeleteNothing) {
    for (int pressed = 0; pressed < 3; ++pressed) {
        int deleted = 0;
        // Starts as true, so the check for the first button fails if the action never ran or ran
        // with the dialog still open.
        bool openWhenDeleting = true;
        auto outcome = track(DeleteKeyDialog::show(from, appState, [&] {
            ++deleted;
            openWhenDeleting = navigator->canPop();
        }));
        auto* dialog = top<DeleteKeyDialog>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->title(), text("deleteKey?"));
        EXPECT_EQ(dialog->titlePicture(), QString());
        EXPECT_EQ(dialog->bodyText(), text("notBeUndone"));
        EXPECT_EQ(labels(dialog), (QStringList{text("yesDelete"), text("noDelete")}));
        if (pressed < 2) {
            press(dialog->buttons()[pressed]);
        } else {
            clickBarrier(dialog);
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return outcome->done; }, 5000));
        EXPECT_EQ(deleted, pressed == 0 ? 1 : 0);
        if (pressed == 0) {
            EXPECT_FALSE(openWhenDeleting);
        }
    }
}

TEST_F(MessageDialogs, OpenDialogsRedrawInTheNewLanguageAtOnce) {
    auto outcome = track(DeleteKeyDialog::show(from, appState, [] {}));
    auto* dialog = top<DeleteKeyDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(labels(dialog),
              (QStringList{QStringLiteral("Yes, delete"), QStringLiteral("No, save it")}));
    appState.changeLocale(appState.localeCustom().ruLocale());
    // Read straight after the change, with no events processed between, so the labels have to be
    // replaced while the locale is being changed.
    EXPECT_EQ(labels(dialog),
              (QStringList{QStringLiteral("Да, удалить"), QStringLiteral("Нет, пусть будет")}));
    // Asks what a screen reader would be told. The name is read after the change of language, so
    // it has to follow the translation as well.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(dialog);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Dialog);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Удалить этот ключ?"));
    navigator->closeDialog(dialog);
}

#include "message_dialogs_test.moc"
