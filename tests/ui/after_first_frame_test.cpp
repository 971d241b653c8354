#include <gtest/gtest.h>

#include <QTest>
#include <memory>

#include "ui/kit/after_first_frame.h"
#include "ui/kit/fill_background.h"
#include "ui_test_window.h"

namespace {

using namespace std::chrono_literals;

// Writes "paint" into `log` at each of its paints.
class LoggedWidget : public QWidget {
public:
    LoggedWidget(QStringList& log, QWidget* parent) : QWidget(parent), _log(log) {
        setGeometry(20, 20, 100, 100);
    }

protected:
    void paintEvent(QPaintEvent*) override { _log.append(QStringLiteral("paint")); }

private:
    QStringList& _log;
};

std::string firstTwo(const QStringList& log) {
    return log.mid(0, 2).join(QLatin1Char(' ')).toStdString();
}

// Repaints, hides and shows `w` again, with the loop run in between.
void drawAgainAndAgain(QWidget* w) {
    w->repaint();
    QTest::qWait(20);
    w->hide();
    QTest::qWait(20);
    w->show();
    QTest::qWait(50);
}

}  // namespace

TEST(AfterFirstFrame, RunsOnceRightAfterTheFirstPaintHasReturned) {
    UiTestWindow window;
    QStringList log;
    auto* widget = new LoggedWidget(log, &window);
    afterFirstFrame(widget, &window, [&log] { log.append(QStringLiteral("work")); });
    QTest::qWait(20);
    EXPECT_TRUE(log.isEmpty()) << "nothing before the widget is drawn";

    ASSERT_TRUE(window.showAndActivate());
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains(QStringLiteral("work")); }, 5000));
    EXPECT_EQ(firstTwo(log), "paint work");
    drawAgainAndAgain(widget);
    EXPECT_EQ(log.count(QStringLiteral("work")), 1) << log.join(QLatin1Char(' ')).toStdString();
}

// The program's window is filled by its screens: it is never painted itself, only exposed.
TEST(AfterFirstFrame, AWindowCoveredByItsScreenCountsFromItsExpose) {
    QStringList windowPaints;
    LoggedWidget window(windowPaints, nullptr);
    auto* screen = new QWidget(&window);
    fillBackground(screen, Qt::blue);
    screen->setGeometry(window.rect());
    int runs = 0;
    afterFirstFrame(&window, &window, [&runs] { ++runs; });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(QTest::qWaitFor([&] { return runs == 1; }, 5000));
    EXPECT_TRUE(windowPaints.isEmpty()) << "the screen lets the window be painted";
    drawAgainAndAgain(&window);
    EXPECT_EQ(runs, 1);
}

// A widget that is shown but never drawn (covered here) runs the work only when given a latest
// moment, counted from its show; one that is never shown never runs it.
TEST(AfterFirstFrame, AWidgetNeverDrawnRunsTheWorkOnlyAtTheLatestMomentGiven) {
    const struct {
        std::optional<std::chrono::milliseconds> atTheLatest;
        bool shown;
        int runs;
    } cases[] = {{std::nullopt, true, 0}, {50ms, true, 1}, {50ms, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        UiTestWindow window;
        QStringList log;
        auto* widget = new LoggedWidget(log, &window);
        auto* cover = new QWidget(&window);
        fillBackground(cover, Qt::blue);
        cover->setGeometry(widget->geometry().adjusted(-5, -5, 5, 5));
        widget->setVisible(c.shown);
        int runs = 0;
        afterFirstFrame(
            widget, &window, [&runs] { ++runs; }, c.atTheLatest);
        ASSERT_TRUE(window.showAndActivate());
        QTest::qWait(300);
        EXPECT_TRUE(log.isEmpty()) << "the cover lets the widget be drawn";
        EXPECT_EQ(runs, c.runs);
    }
}

TEST(AfterFirstFrame, NothingRunsOnceItsContextIsGone) {
    UiTestWindow window;
    QStringList log;
    auto* widget = new LoggedWidget(log, &window);
    ASSERT_TRUE(window.showAndActivate());
    auto context = std::make_unique<QObject>();
    int runs = 0;
    afterFirstFrame(widget, context.get(), [&runs] { ++runs; });
    widget->repaint();
    context.reset();  // after the paint, before the loop runs the work
    drawAgainAndAgain(widget);
    QTest::qWait(100);
    EXPECT_EQ(runs, 0);
}

// The mask dialog's list is scrolled to its active row before the dialog is first drawn.
TEST(AfterFirstShow, RunsOnceAheadOfTheFirstPaint) {
    UiTestWindow window;
    ASSERT_TRUE(window.showAndActivate());
    QStringList log;
    auto* widget = new LoggedWidget(log, &window);
    afterFirstShow(widget, &window, [&log] { log.append(QStringLiteral("work")); });
    QTest::qWait(20);
    EXPECT_TRUE(log.isEmpty()) << "nothing before the widget is shown";

    widget->show();
    EXPECT_TRUE(log.isEmpty()) << "posted, not run inside the show";
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains(QStringLiteral("paint")); }, 5000));
    EXPECT_EQ(firstTwo(log), "work paint");
    drawAgainAndAgain(widget);
    EXPECT_EQ(log.count(QStringLiteral("work")), 1) << log.join(QLatin1Char(' ')).toStdString();
}
