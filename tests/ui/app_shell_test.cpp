#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QSystemTrayIcon>
#include <QTimer>

#include "core/app_info.h"
#include "ui/app_shell.h"
#include "ui/app_tray.h"
#include "ui/app_window.h"

TEST(AppShell, FixedCentredWindowThatOnlyHidesOnClose) {
    QApplication::setQuitOnLastWindowClosed(false);
    AppShell shell(QStringLiteral(TALVO_SOURCE_DIR "/assets"));
    shell.show();
    AppWindow* w = shell.window();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Talvo VPN"));
    EXPECT_EQ(w->size(), QSize(393, 752));
    EXPECT_EQ(w->minimumSize(), w->maximumSize());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(shell.tray()->icon()->toolTip(), QStringLiteral("Talvo VPN"));

    EXPECT_TRUE(w->close() == false);  // the close is refused ...
    EXPECT_FALSE(w->isVisible());      // ... and the window is only hidden
    shell.show();
    EXPECT_TRUE(w->isVisible());
}

TEST(AppShell, TrayQuitEndsTheLoopWithCodeZero) {
    AppShell shell(QStringLiteral(TALVO_SOURCE_DIR "/assets"));
    shell.show();
    EXPECT_EQ(shell.tray()->quitAction()->text(), QStringLiteral("Quit"));
    QTimer::singleShot(0, shell.tray()->quitAction(), &QAction::trigger);
    QTimer::singleShot(5000, [] { QCoreApplication::exit(99); });  // guard against a hang
    EXPECT_EQ(QCoreApplication::exec(), 0);
}

TEST(AppShell, QuitRunsTheLeavingStepOnceThenWaitsBeforeEnding) {
    AppShell shell(QStringLiteral(TALVO_SOURCE_DIR "/assets"));
    int steps = 0;
    shell.setLeavingStep([&steps] { ++steps; }, std::chrono::milliseconds(50));
    QTimer::singleShot(0, shell.tray()->quitAction(), &QAction::trigger);
    QTimer::singleShot(10, shell.tray()->quitAction(), &QAction::trigger);  // a second click
    QTimer::singleShot(5000, [] { QCoreApplication::exit(99); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_EQ(steps, 1);
}
