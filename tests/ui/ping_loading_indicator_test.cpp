/*
 * Runs two waiting animations, a row of bars and a turning spinner, in a real window, since both
 * move only while they are on screen. The bars are checked from two sides: the steps they signal
 * and the pixels they draw. Each wait polls with a generous limit, so a slow machine delays a test
 * without failing it.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "ui/kit/kit_colors.h"
#include "ui/kit/ping_loading_indicator.h"
#include "ui/kit/spinner.h"
#include "ui_test_window.h"

namespace {

// Lit and unlit bar pixels along the indicator's bottom row.
std::pair<int, int> litAndUnlit(QWidget& w) {
    // The conversion drops the alpha channel, so that pixels compare equal to the opaque kit
    // colours.
    const QImage image = w.grab().toImage().convertToFormat(QImage::Format_RGB32);
    int lit = 0;
    int unlit = 0;
    for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, image.height() - 1);
        // A comparison adds 1 or 0. Pixels of any other colour, such as the gaps, count on neither
        // side.
        lit += c == KitColors::darkBlue;
        unlit += c == KitColors::unlitBar;
    }
    return {lit, unlit};
}

}  // namespace

TEST(PingLoadingIndicator, StepsThroughZeroToFourAndBackAndLightsThatManyBars) {
    UiTestWindow window;
    auto* indicator = new PingLoadingIndicator(&window);
    indicator->setGeometry(20, 20, 44, 44);
    EXPECT_EQ(indicator->step(), 0);
    EXPECT_FALSE(indicator->isAnimating());  // nothing runs before it is on screen
    // Attached before the window is shown, so the very first step is recorded.
    QSignalSpy stepped(indicator, &PingLoadingIndicator::stepped);
    ASSERT_TRUE(window.showAndActivate());

    QList<int> seen;
    std::map<int, std::pair<int, int>> bars;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Runs at every poll, but only the first picture of each step is kept.
            bars.try_emplace(indicator->step(), litAndUnlit(*indicator));
            // Six steps cover a whole round from 0 and the first step of the next.
            return stepped.count() >= 6;
        },
        10000));
    for (const QList<QVariant>& args : stepped) {
        seen.append(args.first().toInt());
    }
    EXPECT_EQ(seen.mid(0, 6), (QList<int>{1, 2, 3, 4, 0, 1}));
    // All five steps must be present, because reading a missing one with bars[n] would quietly
    // insert a pair of zeros.
    ASSERT_EQ(bars.size(), 5u);
    EXPECT_EQ(bars[0].first, 0);   // all grey
    EXPECT_EQ(bars[4].second, 0);  // all lit
    for (int n = 1; n < 5; ++n) {
        EXPECT_GT(bars[n].first, bars[n - 1].first) << n;
    }
}

TEST(PingLoadingIndicator, StopsOnceItHasLeftTheScreenAndResumesWhenShownAgain) {
    UiTestWindow window;
    auto* indicator = new PingLoadingIndicator(&window);
    indicator->setGeometry(20, 20, 44, 44);
    ASSERT_TRUE(window.showAndActivate());
    ASSERT_TRUE(QTest::qWaitFor([&] { return indicator->isAnimating(); }, 5000));

    indicator->hide();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !indicator->isAnimating(); }, 5000));
    const int step = indicator->step();
    QSignalSpy stepped(indicator, &PingLoadingIndicator::stepped);
    // Two intervals without a signal show that the steps have really stopped; wait() returns false
    // when its time runs out.
    EXPECT_FALSE(stepped.wait(2 * PingLoadingIndicator::stepInterval.count()));
    EXPECT_EQ(indicator->step(), step);

    indicator->show();
    EXPECT_TRUE(stepped.wait(5000));
}

TEST(Spinner, TurnsOnlyWhileItsWindowIsShown) {
    UiTestWindow window;
    auto* spinner = new Spinner(KitColors::darkBlue, &window);
    spinner->setGeometry(20, 20, 30, 30);
    ASSERT_TRUE(window.showAndActivate());
    const int start = spinner->angle();
    EXPECT_TRUE(QTest::qWaitFor([&] { return spinner->angle() != start; }, 5000));
    // Hides the window and not the spinner, which has to notice that its parent has gone.
    window.hide();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !spinner->isAnimating(); }, 5000));
}
