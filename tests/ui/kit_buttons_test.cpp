/*
 * Checks the kit's buttons, label, tabs and spinners by sending real Qt events to shown widgets,
 * then reading back focus, signal counts and individual pixels. Each test builds its own
 * UiTestWindow, places widgets in it by absolute geometry and shows it before sending input or
 * grabbing an image. The pixel positions follow from the window's size factor through line and
 * focusOffset, so another window size moves the bevels and the focus rectangle away from the
 * probes. Signal spies count activations, and the last two tests go through QAccessible, as a
 * screen reader would.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "ui/kit/kit_colors.h"
#include "ui/kit/my_button.h"
#include "ui/kit/my_button_b.h"
#include "ui/kit/my_button_c.h"
#include "ui/kit/my_button_e.h"
#include "ui/kit/my_label.h"
#include "ui/kit/my_tab_bar.h"
#include "ui/kit/my_tab_bar_button.h"
#include "ui/kit/pictures.h"
#include "ui/kit/size_factor.h"
#include "ui/kit/spinner.h"
#include "ui_test_window.h"

namespace {

// grab() renders the widget with its children even if something covers it. RGB32 has no alpha, so
// colours compare as opaque ones. The probes index device pixels, which equal widget coordinates
// only at a device pixel ratio of 1.
QImage pixelsOf(QWidget& w) {
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The kit's bevel line at the fixed window's size factor: 0.3 % of 572.5, rounded.
constexpr int line = 2;
// The focus rectangle of MyButton lies half of 2 % of 572.5 inside the edges, rounded.
constexpr int focusOffset = 6;

// The window is declared first because both button initialisers take its address. It is also their
// parent and deletes them, so the fixture holds plain pointers.
struct TwoButtons : testing::Test {
    UiTestWindow window;
    MyButton* first = new MyButton(QStringLiteral("first"), KitColors::grey, &window);
    MyButton* second = new MyButton(QStringLiteral("second"), KitColors::grey, &window);

    // A failed ASSERT here makes googletest skip the test body, so no test sends input to a window
    // that did not become active.
    void SetUp() override {
        first->setGeometry(20, 20, 160, 44);
        second->setGeometry(20, 120, 160, 44);
        ASSERT_TRUE(window.showAndActivate());
    }
};

}  // namespace

TEST(KitSizes, SizeFactorIsTheMeanOfTheWindowSides) {
    QWidget loose;
    EXPECT_DOUBLE_EQ(sizeFactor(&loose), 572.5);  // not in a real window yet
    UiTestWindow window;
    auto* child = new QWidget(&window);
    EXPECT_DOUBLE_EQ(sizeFactor(child), 572.5);
    // A shown top-level widget is measured by its own sides: (600 + 200) / 2 = 400.
    QWidget wide;
    wide.resize(600, 200);
    wide.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wide));
    EXPECT_DOUBLE_EQ(sizeFactor(&wide), 400.0);
}

TEST_F(TwoButtons, FocusFollowsTheMouseBetweenButtons) {
    // The move goes to the window in its own coordinates, which is also what geometry() of a
    // direct child is given in. The wait lets the event loop deliver the move and the focus
    // change.
    QTest::mouseMove(&window, first->geometry().center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return first->hasFocus(); }, 5000));
    QTest::mouseMove(&window, second->geometry().center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return second->hasFocus(); }, 5000));
    EXPECT_FALSE(first->hasFocus());
    // The dotted rectangle moved with the focus.
    const QImage one = pixelsOf(*first);
    const QImage two = pixelsOf(*second);
    EXPECT_NE(one.pixelColor(focusOffset, focusOffset), KitColors::black);
    EXPECT_EQ(two.pixelColor(focusOffset, focusOffset), KitColors::black);

    // The buttons end at x = 179 and y = 163, so this point lies outside both, and leaving a
    // button must clear its focus without another one taking it.
    QTest::mouseMove(&window, QPoint(300, 400));  // on no button
    EXPECT_TRUE(QTest::qWaitFor([&] { return !second->hasFocus(); }, 5000));
}

TEST_F(TwoButtons, ReleaseOverTheButtonRunsItADragThatEndsElsewhereDoesNot) {
    // One spy serves the whole test, so the counts below are running totals: 1 after the plain
    // click, still 1 after both drags, 2 after the tremble.
    QSignalSpy clicked(first, &QAbstractButton::clicked);
    QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(30, 20));
    EXPECT_EQ(clicked.count(), 1);

    QTest::mousePress(first, Qt::LeftButton, {}, QPoint(30, 20));
    EXPECT_TRUE(first->isDown());
    EXPECT_EQ(pixelsOf(*first).pixelColor(80, 0), KitColors::black);  // sunken while pressed
    // The button is 44 pixels high, so y = 300 is far below it, and the release there must neither
    // click nor leave the button sunken.
    QTest::mouseMove(first, QPoint(30, 300));
    QTest::mouseRelease(first, Qt::LeftButton, {}, QPoint(30, 300));
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_FALSE(first->isDown());
    EXPECT_EQ(pixelsOf(*first).pixelColor(80, 0), KitColors::white);  // raised again

    // A drag that comes back and ends on the button runs nothing either; a tremble is no drag.
    QTest::mousePress(first, Qt::LeftButton, {}, QPoint(30, 20));
    // The pointer is still inside the 160 pixel wide button here; it is the distance of 100 pixels
    // that cancels the press, not leaving the widget.
    QTest::mouseMove(first, QPoint(130, 20));
    EXPECT_FALSE(first->isDown());
    // This release is only 2 pixels from the press, as near as in the tremble below. It still must
    // not click, so a cancelled press has to stay cancelled when the pointer comes back.
    QTest::mouseMove(first, QPoint(32, 20));
    QTest::mouseRelease(first, Qt::LeftButton, {}, QPoint(32, 20));
    EXPECT_EQ(clicked.count(), 1);
    QTest::mousePress(first, Qt::LeftButton, {}, QPoint(30, 20));
    QTest::mouseMove(first, QPoint(31, 21));
    QTest::mouseRelease(first, Qt::LeftButton, {}, QPoint(31, 21));
    EXPECT_EQ(clicked.count(), 2);
}

TEST_F(TwoButtons, ALoadingButtonShowsOnlyTheSpinnerAndIgnoresClicksAndKeys) {
    QSignalSpy clicked(first, &QAbstractButton::clicked);
    first->setLoading(true);
    EXPECT_TRUE(first->isLoading());
    const QList<Spinner*> spinners = first->findChildren<Spinner*>();
    // The fatal check guards the calls to first() below, which are not allowed on an empty list.
    ASSERT_EQ(spinners.size(), 1);
    EXPECT_TRUE(spinners.first()->isVisible());
    EXPECT_EQ(spinners.first()->colour(), KitColors::darkBlue);

    QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(30, 20));
    first->setFocus();
    QTest::keyClick(first, Qt::Key_Return);
    QTest::keyClick(first, Qt::Key_Space);
    // One count covers the mouse click and both keys, as the spy has been running since before the
    // loading state was set.
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_FALSE(first->isDown());

    first->setLoading(false);
    // The list holds the plain pointer taken earlier, so ending the loading state has to hide the
    // spinner and not delete it on the spot.
    EXPECT_FALSE(spinners.first()->isVisible());
    QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(30, 20));
    EXPECT_EQ(clicked.count(), 1);
}

TEST_F(TwoButtons, EnterAndSpaceActivateOnceAndDropTheFocus) {
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        // A new spy for each key starts at zero, so the expected count is 1 in every round.
        QSignalSpy clicked(first, &QAbstractButton::clicked);
        // The focus has to be set again in each round, because the activation in the round before
        // dropped it.
        first->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return first->hasFocus(); }, 5000));
        QTest::keyClick(first, key);
        EXPECT_EQ(clicked.count(), 1) << key;
        EXPECT_FALSE(first->hasFocus()) << key;
    }
}

TEST(KitPainting, RaisedAndSunkenBevelColours) {
    UiTestWindow window;
    auto* button =
        new MyButtonB(QStringLiteral("assets/none.webp"), QStringLiteral("Sort"), &window);
    button->setGeometry(10, 10, 60, 60);
    ASSERT_TRUE(window.showAndActivate());
    // One sample point with the colour expected there while the button is up and while it is held
    // down.
    struct Probe {
        QPoint at;
        QColor raised;
        QColor sunken;
    };
    const int far = 59;
    // With line = 2 the outer bevel line is probed at 0 and 59, the inner one at 2 and 57, and the
    // plain face at 2 * 2 + 1 = 5. Pressing swaps light and dark on every edge but leaves the face
    // grey. The other coordinate is 30, the middle of a side, away from the corners where light
    // and dark edges meet.
    const Probe probes[] = {
        {{30, 0}, KitColors::white, KitColors::black},
        {{0, 30}, KitColors::white, KitColors::black},
        {{30, line}, KitColors::bevelLight, KitColors::bevelDark},
        {{line, 30}, KitColors::bevelLight, KitColors::bevelDark},
        {{30, far}, KitColors::black, KitColors::white},
        {{far, 30}, KitColors::black, KitColors::white},
        {{30, far - line}, KitColors::bevelDark, KitColors::bevelLight},
        {{far - line, 30}, KitColors::bevelDark, KitColors::bevelLight},
        {{30, 2 * line + 1}, KitColors::grey, KitColors::grey},
    };
    const QImage raised = pixelsOf(*button);
    // The button is held down while the second image is taken; a full click would have raised it
    // again before the grab.
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(30, 30));
    const QImage sunken = pixelsOf(*button);
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(30, 30));
    for (const Probe& p : probes) {
        EXPECT_EQ(raised.pixelColor(p.at), p.raised) << p.at.x() << "," << p.at.y();
        EXPECT_EQ(sunken.pixelColor(p.at), p.sunken) << p.at.x() << "," << p.at.y();
    }
}

TEST(KitPainting, FocusRectangleIsDashedFromItsTopLeftCorner) {
    UiTestWindow window;
    // The empty text keeps letters out of the probed pixels.
    auto* button = new MyButton(QString(), KitColors::grey, &window);
    button->setGeometry(10, 10, 200, 50);
    ASSERT_TRUE(window.showAndActivate());
    button->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->hasFocus(); }, 5000));
    const QImage image = pixelsOf(*button);
    const int y = focusOffset;
    // Dashes 2 pixels long, one starting every 5 pixels.
    for (int i = 0; i < 5; ++i) {
        // For i = 2, x is 16: pixels 16 and 17 are black, 18 and 20 are grey, and the next dash
        // starts at 21.
        const int x = focusOffset + 5 * i;
        EXPECT_EQ(image.pixelColor(x, y), KitColors::black) << x;
        EXPECT_EQ(image.pixelColor(x + 1, y), KitColors::black) << x;
        EXPECT_EQ(image.pixelColor(x + 2, y), KitColors::grey) << x;
        EXPECT_EQ(image.pixelColor(x + 4, y), KitColors::grey) << x;
        // The left side follows the same pattern downwards from the shared corner: dashes start at
        // y = 6, 11, 16, 21 and 26, with gaps probed 3 pixels further on.
        EXPECT_EQ(image.pixelColor(focusOffset, focusOffset + 5 * i), KitColors::black);
        EXPECT_EQ(image.pixelColor(focusOffset, focusOffset + 5 * i + 3), KitColors::grey);
    }
    // Row y + 5 = 11 is where a dash of the left side starts at x = 6, so a rectangle drawn one
    // pixel too far out would blacken this pixel.
    EXPECT_EQ(image.pixelColor(focusOffset - 1, y + 5), KitColors::grey);  // nothing outside it
}

TEST(KitTabs, TheSelectedTabShowsTheCheckerboardAndNoFocusRectangle) {
    UiTestWindow window;
    auto* tab = new MyTabBarButton(1, &window);
    tab->setContent(QStringLiteral("assets/none.webp"), QString());
    tab->setGeometry(10, 600, 180, 44);
    ASSERT_TRUE(window.showAndActivate());
    QSignalSpy tapped(tab, &MyTabBarButton::tapped);

    tab->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->hasFocus(); }, 5000));
    const QImage focused = pixelsOf(*tab);
    // Seeing the rectangle on the unselected tab first shows that its absence later comes from the
    // selection.
    EXPECT_EQ(focused.pixelColor(focusOffset, focusOffset), KitColors::black);

    tab->setSelected(true);
    EXPECT_TRUE(tab->isSelected());
    // Selecting must not take the focus away, or the missing rectangle below would prove nothing.
    ASSERT_TRUE(tab->hasFocus());
    const QImage selected = pixelsOf(*tab);
    EXPECT_EQ(selected.pixelColor(30, 0), KitColors::black);  // sunken
    // 2 x 2 cells from the corner, white first; the bevel covers the first four pixels.
    const int o = 2 * line;
    // With o = 4 the probes start at (4, 12). Eight pixels down are four cells, an even number, so
    // the colour is that of the corner cell. One cell right or down is grey, and one cell
    // diagonally is white again.
    EXPECT_EQ(selected.pixelColor(o, o + 8), KitColors::white);
    EXPECT_EQ(selected.pixelColor(o + 1, o + 9), KitColors::white);
    EXPECT_EQ(selected.pixelColor(o + 2, o + 8), KitColors::grey);
    EXPECT_EQ(selected.pixelColor(o, o + 10), KitColors::grey);
    EXPECT_EQ(selected.pixelColor(o + 2, o + 10), KitColors::white);
    // No dotted rectangle although focused: its corner keeps the checkerboard's colour.
    EXPECT_EQ(selected.pixelColor(focusOffset, focusOffset), KitColors::white);
    // Pixels 6 and 7 share the second cell on the diagonal, (6 - 4) / 2 = 1 each way, which is
    // white. A dash is 2 pixels long and would have blackened both.
    EXPECT_EQ(selected.pixelColor(focusOffset + 1, focusOffset), KitColors::white);

    // A click reports the tab but does not select it: the app state does that.
    tab->setSelected(false);
    QTest::mouseClick(tab, Qt::LeftButton);
    ASSERT_EQ(tapped.count(), 1);
    // The signal carries the number given to the constructor, here 1.
    EXPECT_EQ(tapped.first().first().toInt(), 1);
    EXPECT_FALSE(tab->isSelected());
}

TEST(KitLabels, OneClickOrOneKeyRunsTheLinkOnce) {
    UiTestWindow window;
    auto* link =
        new MyLabel(QStringLiteral("assets/TG.webp"), QStringLiteral("Telegram Bot"), &window);
    link->setGeometry(10, 10, 150, 120);
    ASSERT_TRUE(window.showAndActivate());
    QSignalSpy clicked(link, &QAbstractButton::clicked);
    QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
    // The key press is measured against this count, so a wrong number of mouse clicks does not
    // also fail the key check.
    const int afterClick = clicked.count();
    link->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return link->hasFocus(); }, 5000));
    QTest::keyClick(link, Qt::Key_Space);
    EXPECT_EQ(clicked.count(), afterClick + 1);
    EXPECT_FALSE(link->hasFocus());
}

TEST(KitPictureButtons, CircleFlagsFallBackToNotFoundOthersToASpinner) {
    UiTestWindow window;
    auto* flag = new MyButtonC(QStringLiteral("assets/flags_circle/zz.webp"), false,
                               QStringLiteral("Location"), &window);
    auto* other = new MyButtonC(QStringLiteral("assets/missing.webp"), true,
                                QStringLiteral("Close"), &window);
    auto* none = new MyButtonC(std::nullopt, false, QStringLiteral("Location"), &window);
    flag->setGeometry(10, 10, 40, 40);
    other->setGeometry(60, 10, 40, 40);
    none->setGeometry(110, 10, 40, 40);
    ASSERT_TRUE(window.showAndActivate());
    (void)pixelsOf(*flag);
    (void)pixelsOf(*other);
    EXPECT_TRUE(none->showsSpinner());
    EXPECT_TRUE(other->showsSpinner());
    // The round "notfound" picture stands in for an unknown flag (when the assets are built);
    // either way the button never shows an empty face for want of a picture.
    const bool notFoundBuilt = !loadPicture(MyButtonC::roundFlagFallback, QSize(16, 16)).isNull();
    // The expectation follows what can be loaded: with the fallback picture present the flag shows
    // no spinner, and without it the flag shows one like the other two buttons.
    EXPECT_EQ(flag->showsSpinner(), !notFoundBuilt);
}

TEST(KitPictureButtons, QrButtonDrawsACodeInsteadOfAPicture) {
    UiTestWindow window;
    auto* qr = new MyButtonB(MyButtonB::qrPath, QStringLiteral("QR code"), &window);
    qr->setGeometry(10, 10, 80, 80);
    ASSERT_TRUE(window.showAndActivate());
    const QImage image = pixelsOf(*qr);
    int black = 0;
    int white = 0;
    // The sampled square is 60 by 60, or 3600 pixels, and starts 10 pixels in. The bevel ends
    // after 4 pixels, so its black and white lines add nothing to the counts.
    for (int y = 10; y < 70; ++y) {
        for (int x = 10; x < 70; ++x) {
            const QColor c = image.pixelColor(x, y);
            black += c == KitColors::black;
            white += c == KitColors::white;
        }
    }
    // More than a twelfth of the sample has to be black and as much white, which a plain grey face
    // cannot reach.
    EXPECT_GT(black, 300);
    EXPECT_GT(white, 300);
}

TEST(KitAccessibility, ButtonsReportTheirRoleAndName) {
    UiTestWindow window;
    auto* text = new MyButton(QStringLiteral("Continue"), KitColors::grey, &window);
    auto* picture =
        new MyButtonB(QStringLiteral("assets/settings.webp"), QStringLiteral("Settings"), &window);
    auto* help = new MyButtonE(QStringLiteral("assets/question.png"),
                               QStringLiteral("What is a mask?"), &window);
    auto* link = new MyLabel(QStringLiteral("assets/faq.webp"), QStringLiteral("FAQ"), &window);
    auto* tab = new MyTabBarButton(0, &window);
    tab->setContent(QStringLiteral("assets/win.webp"), QStringLiteral("VPN"));
    ASSERT_TRUE(window.showAndActivate());
    struct Case {
        QWidget* widget;
        const char* name;
    } cases[] = {{text, "Continue"},
                 {picture, "Settings"},
                 {help, "What is a mask?"},
                 {link, "FAQ"},
                 {tab, "VPN"}};
    for (const Case& c : cases) {
        // Qt keeps this interface in its own cache and owns it, so the test must not delete it.
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(c.widget);
        ASSERT_NE(a, nullptr) << c.name;
        EXPECT_EQ(a->text(QAccessible::Name), QString::fromUtf8(c.name));
        // The tab reports PageTab and the others Button, so one loop accepts either; PushButton is
        // Qt's older name for Button.
        EXPECT_TRUE(a->role() == QAccessible::Button || a->role() == QAccessible::PageTab ||
                    a->role() == QAccessible::PushButton)
            << c.name;
        // A widget without an action interface gives an empty list, so it fails the expectation
        // below and does not crash the test.
        const QStringList actions =
            a->actionInterface() ? a->actionInterface()->actionNames() : QStringList{};
        EXPECT_TRUE(actions.contains(QAccessibleActionInterface::pressAction()) ||
                    actions.contains(QAccessibleActionInterface::toggleAction()))
            << c.name;
    }
}

// The tab buttons used to be check boxes to a screen reader. They are page tabs in a page tab
// list, selectable and selected while their tab shows; "Press" runs the tab's action as a click
// does, and the selection itself stays with whoever runs the tabs.
TEST(KitAccessibility, TabButtonsArePageTabsInAPageTabListPressedAsAClick) {
    UiTestWindow window;
    auto* bar = new MyTabBar(&window);
    auto* tab = new MyTabBarButton(1, bar);
    tab->setContent(QStringLiteral("assets/win.webp"), QStringLiteral("About"));
    bar->addTab(tab);
    bar->setGeometry(0, 600, 393, 60);
    ASSERT_TRUE(window.showAndActivate());
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(tab);
    ASSERT_NE(face, nullptr);
    ASSERT_NE(face->actionInterface(), nullptr);
    EXPECT_EQ(face->role(), QAccessible::PageTab);
    // The parent is checked for null first because the next two lines call through it.
    ASSERT_NE(face->parent(), nullptr);
    EXPECT_EQ(face->parent()->role(), QAccessible::PageTabList);
    EXPECT_EQ(face->parent()->object(), bar);
    EXPECT_TRUE(face->state().selectable);
    EXPECT_FALSE(face->state().checkable) << "no check box";
    EXPECT_FALSE(face->state().selected);
    ASSERT_TRUE(
        face->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    QSignalSpy tapped(tab, &MyTabBarButton::tapped);
    face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The count is read without running the event loop in between, so tapped has to be emitted
    // before doAction returns.
    ASSERT_EQ(tapped.size(), 1);
    EXPECT_EQ(tapped.first().first().toInt(), 1);
    EXPECT_FALSE(face->state().selected);
    tab->setSelected(true);
    // The same interface object is asked again, so its state has to be read from the tab at each
    // call and not stored when the interface was made.
    EXPECT_TRUE(face->state().selected);
    EXPECT_FALSE(face->state().checked);
    tab->setEnabled(false);
    // The first spy already holds one signal, so a new one, made after disabling, counts from
    // zero.
    QSignalSpy tappedWhileDisabled(tab, &MyTabBarButton::tapped);
    face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(tappedWhileDisabled.size(), 0);
}
