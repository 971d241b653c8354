/*
 * Runs a real AppShell under Qt's event loop and checks its window, its tray icon and the way it
 * quits. Cases about quitting queue the click or call with a timer, enter exec() and compare its
 * exit code, while the others call the shell directly or let the loop turn with QTest waits. The
 * shell's optional second argument says whether a tray is available, which decides between hiding
 * and minimising on close. Asking shell.tray() can itself create the icon, so the cases about when
 * it appears look for it with findChild() first.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>

#include <QStandardPaths>

#include "connection/connection_provider.h"
#include "connection/net_adapters.h"
#include "core/app_info.h"
#include "core/deployment_settings.h"
#include "core/log.h"
#include "core/preferences.h"
#include "fakes/fake_native/fake_native_files.h"
#include "platform/dll.h"
#include "support/test_env.h"
#include "ui/app_shell.h"
#include "ui/app_tray.h"
#include "ui/app_window.h"

namespace {

// Calls `onPaint` at the first paint of the widget it watches.
class PaintSpy : public QObject {
public:
    // The parent owns the spy, so a test can create it with new and leave its deletion to the
    // watched window.
    PaintSpy(QObject* parent, std::function<void()> onPaint)
        : QObject(parent), _onPaint(std::move(onPaint)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && _onPaint) {
            // The callback is emptied before it is called, so a paint set off from inside it
            // cannot run it again. As an event filter it runs before the widget handles the paint.
            std::exchange(_onPaint, nullptr)();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> _onPaint;
};

QStringList logLines() {
    const QString path = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
                         QStringLiteral("/talvovpn.log");
    // A missing log reads as empty bytes, and skipping empty parts turns that into no lines
    // instead of a single empty one.
    return QString::fromUtf8(TestEnv::readFile(path))
        .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

}  // namespace

TEST(AppShell, FixedCentredWindowThatOnlyHidesOnClose) {
    // Hiding the only window must not count as a reason for Qt to end the application. The setting
    // is process-wide, so the cases that depend on it set it themselves.
    QApplication::setQuitOnLastWindowClosed(false);
    AppShell shell(QStringLiteral(TALVO_BIN_DIR "/assets"), true);
    shell.show();
    AppWindow* w = shell.window();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Talvo VPN"));
    EXPECT_EQ(w->size(), QSize(393, 752));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(w->minimumSize(), w->maximumSize());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(shell.tray()->icon()->toolTip(), QStringLiteral("Talvo VPN"));

    EXPECT_TRUE(w->close() == false);  // the close is refused ...
    EXPECT_FALSE(w->isVisible());      // ... and the window is only hidden
    shell.show();
    EXPECT_TRUE(w->isVisible());
}

// The tray icon waits for the window's first frame, so its picture and the desktop's tray are
// not on that frame's way; it comes as soon as the window has been drawn.
TEST(AppShell, TheTrayIconFollowsTheWindowsFirstFrame) {
    QApplication::setQuitOnLastWindowClosed(false);
    AppShell shell(QStringLiteral(TALVO_BIN_DIR "/assets"));
    EXPECT_EQ(shell.findChild<AppTray*>(), nullptr);
    int firstFrames = 0;
    // Checks the order inside the signal: whoever hears that the first frame was shown must
    // already find the tray icon.
    QObject::connect(&shell, &AppShell::firstFrameShown, [&] {
        ++firstFrames;
        EXPECT_NE(shell.findChild<AppTray*>(), nullptr) << "told before the tray icon was made";
    });
    bool drawn = false;
    // Installed before show(), so that the first paint cannot be missed. The shell must not have
    // made the icon by the time that paint arrives.
    shell.window()->installEventFilter(new PaintSpy(shell.window(), [&] {
        drawn = true;
        EXPECT_EQ(shell.findChild<AppTray*>(), nullptr) << "made before the first frame";
    }));
    shell.show();
    // show() alone must not make the icon; it may come only once the event loop turns.
    EXPECT_EQ(shell.findChild<AppTray*>(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell.findChild<AppTray*>() != nullptr; }, 2000));
    EXPECT_TRUE(drawn);
    const auto trays = shell.findChildren<AppTray*>();
    // Asserted so that first() is never called on an empty list.
    ASSERT_EQ(trays.size(), 1);
    EXPECT_EQ(trays.first(), shell.tray());
    EXPECT_TRUE(trays.first()->icon()->isVisible());
    EXPECT_FALSE(trays.first()->icon()->icon().isNull());
    EXPECT_EQ(firstFrames, 1);
    shell.show();  // shown again (brought back): still the one icon, and no second first frame
    // Waits 100 ms beyond the shell's own limit for making the icon, so a second one made by a
    // late timer would be there to count.
    QTest::qWait(AppShell::trayAtTheLatest.count() + 100);
    EXPECT_EQ(shell.findChildren<AppTray*>().size(), 1);
    EXPECT_EQ(firstFrames, 1);
}

// Quit before the first frame: no tray icon is made afterwards.
TEST(AppShell, NoTrayIconAfterAQuitBeforeTheFirstFrame) {
    AppShell shell(QStringLiteral(TALVO_BIN_DIR "/assets"));
    shell.setLeavingStep([] {}, std::chrono::milliseconds(0));
    shell.show();
    shell.quit();
    // Gives the loop time to deliver any paint or timer that show() left pending, which is when an
    // icon could still be made.
    QTest::qWait(50);
    EXPECT_EQ(shell.findChild<AppTray*>(), nullptr);
    // Must come after the findChild() check, because tray() returns an object even now; its icon
    // has to stay hidden.
    EXPECT_FALSE(shell.tray()->icon()->isVisible()) << "asked for after Quit";
}

TEST(AppShell, ATrayClickBringsAHiddenOrMinimisedWindowBack) {
    QApplication::setQuitOnLastWindowClosed(false);
    // With a tray, close() hides the window, and without one it minimises it. The same click has
    // to undo both.
    for (const bool tray : {true, false}) {
        AppShell shell(QStringLiteral(TALVO_BIN_DIR "/assets"), tray);
        shell.show();
        AppWindow* w = shell.window();
        EXPECT_FALSE(w->close());
        Q_EMIT shell.tray()->activated();
        EXPECT_TRUE(w->isVisible());
        EXPECT_FALSE(w->isMinimized());
    }
}

TEST(AppShell, TrayQuitEndsTheLoopWithCodeZero) {
    AppShell shell(QStringLiteral(TALVO_BIN_DIR "/assets"));
    shell.show();
    EXPECT_EQ(shell.tray()->quitAction()->text(), QStringLiteral("Quit"));
    // The zero timer fires only once exec() is running. A quit asked for earlier would be lost, as
    // there would be no loop to end.
    QTimer::singleShot(0, shell.tray()->quitAction(), &QAction::trigger);
    QTimer::singleShot(5000, [] { QCoreApplication::exit(99); });  // guard against a hang
    EXPECT_EQ(QCoreApplication::exec(), 0);
}

TEST(AppShell, QuitRunsTheLeavingStepOnceThenWaitsBeforeEnding) {
    AppShell shell(QStringLiteral(TALVO_BIN_DIR "/assets"));
    int steps = 0;
    shell.setLeavingStep([&steps] { ++steps; }, std::chrono::milliseconds(50));
    QTimer::singleShot(0, shell.tray()->quitAction(), &QAction::trigger);
    // The second click at 10 ms falls inside the 50 ms wait begun by the first, when the loop is
    // still running. A shell that did not remember it was leaving would count two steps.
    QTimer::singleShot(10, shell.tray()->quitAction(), &QAction::trigger);  // a second click
    QTimer::singleShot(5000, [] { QCoreApplication::exit(99); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_EQ(steps, 1);
}

TEST(AppShell, WithoutATrayClosingMinimisesAndTheLogSaysWhyOnce) {
    QApplication::setQuitOnLastWindowClosed(false);
    Log::resetForTests();
    AppShell shell(QStringLiteral(TALVO_BIN_DIR "/assets"), false);
    shell.show();
    AppWindow* w = shell.window();
    // Closes twice because the log line is expected once however often the window is closed.
    // showNormal() restores the window in between, so the second round does not find it minimised
    // from the first.
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(w->close());
        EXPECT_TRUE(w->isVisible()) << "a hidden window could never come back without a tray";
        EXPECT_TRUE(w->isMinimized());
        w->showNormal();
    }
    const QStringList lines = logLines().filter(AppShell::noTrayLogLine);
    EXPECT_EQ(lines.size(), 1) << logLines().join(QLatin1Char('|')).toStdString();
}

TEST(AppShell, QuitRemovesTheTrayIconAndStopsListeningToIt) {
    AppShell shell(QStringLiteral(TALVO_BIN_DIR "/assets"), true);
    shell.show();
    // The icon must exist before quitting, so that the case covers removing one and not merely
    // never making it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell.findChild<AppTray*>() != nullptr; }, 2000));
    int steps = 0;
    shell.setLeavingStep([&steps] { ++steps; }, std::chrono::milliseconds(50));
    QTimer::singleShot(0, &shell, &AppShell::quit);
    QTimer::singleShot(5000, [] { QCoreApplication::exit(99); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_FALSE(shell.tray()->icon()->isVisible());
    EXPECT_TRUE(shell.window()->isMinimized());
    // Sent by hand after the loop has ended; the count of steps stays at 1 only if the shell
    // ignores it.
    Q_EMIT shell.tray()->quitRequested();  // a late click changes nothing
    EXPECT_EQ(steps, 1);
}

// The session manager ends the loop on log-out without asking the tray: the disconnection
// still runs, and with it the helper library clears the system proxy.
TEST(AppShell, EndOfTheSessionClearsTheSystemProxy) {
    FakeNative::install();
    const DeploymentSettings deployment;
    Preferences preferences;
    Dll dll;
    NetAdapters adapters(std::nullopt);
    ConnectionProvider connection(preferences, dll, adapters, deployment);
    AppShell shell(QStringLiteral(TALVO_BIN_DIR "/assets"), true);
    // The step holds a reference to the connection, which is declared before the shell and so
    // outlives it.
    shell.setLeavingStep([&connection] { connection.disconnect(); }, std::chrono::seconds(1));
    // Ends the loop directly, through neither the tray nor quit(), so the leaving step has to be
    // started by the loop's own ending.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    // The call must already be recorded when exec() returns, since nothing turns the loop
    // afterwards.
    EXPECT_TRUE(FakeNative::calls().contains(QStringLiteral("SetSystemProxy null")))
        << FakeNative::calls().join(QLatin1Char('|')).toStdString();
    connection.dispose();
}
