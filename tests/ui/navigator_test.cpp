/*
 * Drives a Navigator inside a real, activated test window and checks which widget lies on top,
 * where the keyboard focus goes and what answer a dialog's opener gets. Pages enter through push
 * and dialogs through showDialog; both sit on one stack, which routes lists from bottom to top.
 * Wrapping showDialog in track yields an outcome whose done and answer the tests read after a
 * close. The answer arrives as soon as the closing call returns, while the widget itself may be
 * deleted later, so deletion is awaited through the event loop.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include "dialog_answer.h"
#include "ui/barrier.h"
#include "ui/kit/kit_colors.h"
#include "ui/kit/my_button.h"
#include "ui/kit/my_button_b.h"
#include "ui/kit/page_header.h"
#include "ui/kit/spinner.h"
#include "ui/navigator.h"
#include "ui_test_window.h"

namespace {

struct NavigatorTest : testing::Test {
    // Declared before navigator because members are initialised in order of declaration and the
    // Navigator is built on this window.
    UiTestWindow window;
    Navigator* navigator = new Navigator(&window);

    // A fatal failure here keeps the test body from running: without an active window the focus
    // and key checks below would mean nothing.
    void SetUp() override { ASSERT_TRUE(window.showAndActivate()); }

    // A small dialog with a fixed size, so a click at the window's corner lands on the barrier.
    static QWidget* smallDialog(const QString& title) {
        auto* dialog = new QLabel(title);
        dialog->setAccessibleName(title);
        dialog->setFixedSize(200, 100);
        return dialog;
    }

    // Runs the event loop until the widget is destroyed, for five seconds at most. A QPointer
    // turns null only on destruction, so a widget that is merely hidden does not pass. The
    // reference matters: the lambda must watch the caller's pointer.
    bool gone(const QPointer<QWidget>& w) {
        return QTest::qWaitFor([&] { return w.isNull(); }, 5000);
    }
};

}  // namespace

TEST_F(NavigatorTest, PagesCoverTheWindowAndPopInOrder) {
    EXPECT_FALSE(navigator->canPop());
    QPointer<QWidget> settings = new QWidget;
    QPointer<QWidget> keyPage = new QWidget;
    navigator->push(settings);
    navigator->push(keyPage);
    EXPECT_TRUE(navigator->canPop());
    // The page was created without a parent, so push must have put it into the window.
    EXPECT_EQ(settings->parentWidget(), &window);
    EXPECT_EQ(keyPage->geometry(), window.rect());
    // childAt gives the topmost visible child at a point, so this checks the stacking and not just
    // the geometry.
    EXPECT_EQ(window.childAt(100, 100), keyPage.data());
    EXPECT_EQ(Navigator::of(keyPage), navigator);

    navigator->pop();
    // Waits first, so that the page being closed cannot be what the next line finds on top.
    EXPECT_TRUE(gone(keyPage));
    EXPECT_EQ(window.childAt(100, 100), settings.data());
    navigator->pop();
    EXPECT_TRUE(gone(settings));
    EXPECT_FALSE(navigator->canPop());
    navigator->pop();  // nothing left: nothing happens
    EXPECT_FALSE(navigator->maybePop());
}

TEST_F(NavigatorTest, PagesAndDialogsStayAboveLayersAddedLater) {
    QPointer<QWidget> page = new QWidget;
    navigator->push(page);
    // Qt places a new child above its siblings, so this layer would hide the page if the navigator
    // did not keep its routes on top. The event loop is not run before the check, so the order
    // must be right at once.
    auto* layer = new QWidget(&window);
    layer->setGeometry(window.rect());
    layer->show();
    EXPECT_EQ(window.childAt(100, 100), page.data());
}

TEST_F(NavigatorTest, AnimationsUnderAPageStopUntilThePageCloses) {
    auto* button = new MyButton(QStringLiteral("connect"), KitColors::grey, &window);
    button->setGeometry(10, 10, 150, 44);
    button->show();
    button->setLoading(true);
    auto* spinner = button->findChild<Spinner*>();
    ASSERT_NE(spinner, nullptr);
    // The spinner has to be seen running first; otherwise the check that it stops could pass on
    // one that never started.
    ASSERT_TRUE(QTest::qWaitFor([&] { return spinner->isAnimating(); }, 5000));

    QPointer<QWidget> page = new QWidget;
    navigator->push(page);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !spinner->isAnimating(); }, 5000));
    navigator->pop();
    EXPECT_TRUE(QTest::qWaitFor([&] { return spinner->isAnimating(); }, 5000));
}

TEST_F(NavigatorTest, BarrierClicksCloseOnlyDismissibleDialogsWithoutAnAnswer) {
    struct Case {
        bool dismissible;
        double opacity;
    } cases[] = {{true, 0.75}, {false, 0.8}};
    for (const Case& c : cases) {
        QPointer<QWidget> dialog = smallDialog(QStringLiteral("dialog"));
        auto outcome =
            track(navigator->showDialog(dialog, DialogOptions{c.dismissible, c.opacity}));
        Barrier* barrier = navigator->barrierOf(dialog);
        ASSERT_NE(barrier, nullptr);
        EXPECT_EQ(barrier->geometry(), window.rect());
        EXPECT_EQ(dialog->geometry().center(), window.rect().center());
        // Translucent black over the window's grey: darker by the opacity.
        const QColor seen = window.grab(QRect(5, 5, 1, 1)).toImage().pixelColor(0, 0);
        // At opacity 0.75 a quarter of the window's lightness remains: 0.94 would become 0.235.
        // The tolerance of 0.02 absorbs rounding in the 8-bit colour channels.
        EXPECT_NEAR(seen.lightnessF(),
                    window.palette().window().color().lightnessF() * (1 - c.opacity), 0.02);

        QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));  // on the dialog itself
        if (c.dismissible) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return outcome->done; }, 5000));
            EXPECT_EQ(outcome->answer, std::nullopt);
            EXPECT_TRUE(gone(dialog));
        } else {
            // Lets a close that was wrongly queued by the clicks take effect before the dialog is
            // declared open.
            QCoreApplication::processEvents();
            EXPECT_FALSE(outcome->done);
            EXPECT_TRUE(navigator->isOpen(dialog));
            navigator->closeDialog(dialog, false);
            EXPECT_TRUE(outcome->done);
        }
    }
    EXPECT_FALSE(navigator->canPop());
}

TEST_F(NavigatorTest, ClosingAnswersTrueFalseOrNone) {
    // "No answer" is a value of its own: nullopt must not reach the caller as false.
    const std::optional<bool> answers[] = {true, false, std::nullopt};
    for (const std::optional<bool>& answer : answers) {
        QWidget* dialog = smallDialog(QStringLiteral("question"));
        auto outcome = track(navigator->showDialog(dialog, DialogOptions{true, 0.75}));
        EXPECT_FALSE(outcome->done);
        navigator->closeDialog(dialog, answer);
        // Checked without running the event loop, so closeDialog has to deliver the answer before
        // it returns.
        ASSERT_TRUE(outcome->done);
        EXPECT_EQ(outcome->answer, answer);
    }
    // A pop closes the top dialog without an answer; maybePop gives the one it is handed.
    auto popped = track(navigator->showDialog(smallDialog(QStringLiteral("a")), DialogOptions{}));
    navigator->pop();
    EXPECT_TRUE(popped->done);
    EXPECT_EQ(popped->answer, std::nullopt);
    auto maybe = track(navigator->showDialog(smallDialog(QStringLiteral("b")), DialogOptions{}));
    EXPECT_TRUE(navigator->maybePop(true));
    EXPECT_EQ(maybe->answer, std::optional<bool>(true));
}

TEST_F(NavigatorTest, ClosingADialogLeavesWhatIsBeneathOpen) {
    QPointer<QWidget> page = new QWidget;
    navigator->push(page);
    QPointer<QWidget> lower = smallDialog(QStringLiteral("lower"));
    QPointer<QWidget> upper = smallDialog(QStringLiteral("upper"));
    auto lowerOutcome = track(navigator->showDialog(lower, DialogOptions{}));
    auto upperOutcome = track(navigator->showDialog(upper, DialogOptions{}));
    EXPECT_EQ(navigator->routes(), (QList<QWidget*>{page, lower, upper}));
    EXPECT_EQ(window.childAt(window.rect().center()), upper.data());

    // The dialog is named by its widget, not by its place in the stack, so a lower one can close
    // while the upper stays.
    navigator->closeDialog(lower, true);
    EXPECT_TRUE(lowerOutcome->done);
    EXPECT_FALSE(upperOutcome->done);
    navigator->closeDialog(lower, false);  // already closed: nothing
    // The first answer stands; the false of the second call is dropped.
    EXPECT_EQ(lowerOutcome->answer, std::optional<bool>(true));
    EXPECT_EQ(navigator->routes(), (QList<QWidget*>{page, upper}));
}

// Escape closes what a click beside it closes (from a text field too), and a page exactly as
// its close button does; a dialog that a click beside does not close stays.
TEST_F(NavigatorTest, EscapeClosesWhatAClickBesideClosesAndPagesThroughTheirCloseButton) {
    // Sent to the native window rather than to a chosen widget, so the key takes Qt's normal way
    // to whatever has the focus, here the text field first.
    const auto escape = [this] { QTest::keyClick(window.windowHandle(), Qt::Key_Escape); };
    auto* page = new QWidget;
    auto* header = new PageHeader(page);
    QSignalSpy closeClicked(header->closeButton(), &QAbstractButton::clicked);
    // Only this connection pops the page, so the page can close on Escape only if the key really
    // clicks the button.
    QObject::connect(header->closeButton(), &QAbstractButton::clicked, navigator,
                     [this] { navigator->pop(); });
    navigator->push(page);
    QPointer<QWidget> fixed = smallDialog(QStringLiteral("fixed"));
    auto fixedOutcome = track(navigator->showDialog(fixed, DialogOptions{false, 0.5}));
    auto* loose = new QWidget;
    loose->setFixedSize(200, 100);
    auto* field = new QLineEdit(loose);
    QPointer<QWidget> guard = loose;
    auto looseOutcome = track(navigator->showDialog(loose, DialogOptions{true, 0.75}));
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, 5000));

    escape();
    EXPECT_TRUE(looseOutcome->done);
    EXPECT_EQ(looseOutcome->answer, std::nullopt);
    EXPECT_TRUE(gone(guard));
    // The stack is now page and fixed. Escape must stop at the dialog that refuses it and not
    // reach through to the page.
    escape();
    QCoreApplication::processEvents();
    EXPECT_FALSE(fixedOutcome->done);
    EXPECT_TRUE(navigator->isOpen(fixed));
    navigator->closeDialog(fixed, true);

    // With both dialogs gone the page is on top, so this key counts as one click of its close
    // button.
    escape();
    EXPECT_EQ(closeClicked.count(), 1);
    EXPECT_FALSE(navigator->canPop());
    escape();  // nothing left to close
    EXPECT_EQ(closeClicked.count(), 1);
}

TEST_F(NavigatorTest, KeyboardFocusIsClearedBeforeADialogOpens) {
    auto* button = new MyButton(QStringLiteral("under"), KitColors::grey, &window);
    button->setGeometry(10, 10, 100, 40);
    button->show();
    button->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->hasFocus(); }, 5000));
    QWidget* dialog = smallDialog(QStringLiteral("dialog"));
    auto outcome = track(navigator->showDialog(dialog, DialogOptions{}));
    EXPECT_FALSE(button->hasFocus());
    // The focus is dropped, not handed to the dialog, which is a plain label here.
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
    navigator->closeDialog(dialog);
}

TEST_F(NavigatorTest, TheKeyboardCannotReachControlsUnderADialogOrPage) {
    auto* beneath = new MyButton(QStringLiteral("beneath"), KitColors::grey, &window);
    beneath->setGeometry(10, 10, 100, 40);
    beneath->show();
    QSignalSpy beneathClicked(beneath, &QAbstractButton::clicked);

    auto* dialog = new QWidget;
    dialog->setFixedSize(200, 100);
    auto* inside = new MyButton(QStringLiteral("inside"), KitColors::grey, dialog);
    inside->setGeometry(10, 10, 100, 40);
    auto outcome = track(navigator->showDialog(dialog, DialogOptions{}));
    // The dialog holds a single button, so three Tabs go round more than once and would reach the
    // button beneath if it were in the chain.
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(&window, Qt::Key_Tab);
        EXPECT_FALSE(beneath->hasFocus());
    }
    EXPECT_TRUE(inside->hasFocus());
    beneath->setFocus();  // as a Tab or a program would
    EXPECT_FALSE(beneath->hasFocus());
    // keyClick needs a widget to send to, so the window stands in when nothing has the focus.
    // Wherever Return lands, the spy must stay at zero.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window,
                    Qt::Key_Return);
    EXPECT_EQ(beneathClicked.count(), 0);
    navigator->closeDialog(dialog);

    // A page without controls of its own takes the focus away from the page beneath.
    navigator->push(new QWidget);
    beneath->setFocus();
    EXPECT_FALSE(beneath->hasFocus());
    navigator->pop();
    // The block must end with the page: the same call that failed above now has to succeed.
    beneath->setFocus();
    EXPECT_TRUE(QTest::qWaitFor([&] { return beneath->hasFocus(); }, 5000));
}

TEST_F(NavigatorTest, AWindowThatGoesAwayResumesItsCallersWithoutAnAnswer) {
    // A separate host with its own Navigator, so that it can be deleted in mid-test while the
    // fixture's window lives on.
    auto* host = new QWidget(&window);
    host->setGeometry(window.rect());
    host->show();
    auto* inner = new Navigator(host);
    QPointer<QWidget> dialog = smallDialog(QStringLiteral("dialog"));
    auto outcome = track(inner->showDialog(dialog, DialogOptions{}));
    delete host;
    EXPECT_TRUE(dialog.isNull());
    // The dialog dies within the delete, but its caller may be resumed later through the event
    // loop, hence the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return outcome->done; }, 5000));
    EXPECT_EQ(outcome->answer, std::nullopt);
}
