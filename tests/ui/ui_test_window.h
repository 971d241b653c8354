#pragma once

#include <QApplication>
#include <QTest>
#include <QWidget>

// A shown, active window of the program's fixed size, so that focus, enter and leave events and
// the size factor (572.5) behave as in the real program.
class UiTestWindow : public QWidget {
public:
    UiTestWindow() {
        setFixedSize(393, 752);
        setWindowTitle(QStringLiteral("test window"));
    }

    // Shows the window and waits until it is exposed and active.
    bool showAndActivate() {
        show();
        activateWindow();
        QApplication::setActiveWindow(this);
        return QTest::qWaitForWindowExposed(this) && QTest::qWaitForWindowActive(this);
    }
};
