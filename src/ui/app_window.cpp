/*
 * A window of fixed size that holds one root screen at a time and leaves the meaning of "close" to
 * whoever listens to closeRequested.
 */
#include "ui/app_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

#include "core/app_info.h"

AppWindow::AppWindow(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QString::fromLatin1(AppInfo::windowTitle));
    setFixedSize(fixedWidth, fixedHeight);
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void AppWindow::setRootScreen(QWidget* rootScreen) {
    // The old screen is deleted before the new one is taken, so the same widget must not be passed
    // twice. Null leaves the window empty.
    delete _rootScreen;
    _rootScreen = rootScreen;
    if (_rootScreen) {
        layout()->addWidget(_rootScreen);
    }
}

void AppWindow::showCentred() {
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        QRect frame(QPoint(0, 0), size());
        // On a free area of 1920 by 1080 at the origin, a 400 by 800 window lands at (760, 140).
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    show();
    raise();
    activateWindow();
}

void AppWindow::bringToFront() {
    showNormal();
    raise();
    activateWindow();
}

void AppWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    Q_EMIT closeRequested();
}

bool AppWindow::focusNextPrevChild(bool next) {
    if (next || QApplication::focusWidget()) {
        return QWidget::focusNextPrevChild(next);
    }
    // Qt's own choice would be the last widget made, wherever its screen puts it.
    if (!QWidget::focusNextPrevChild(true)) {
        return false;
    }
    // Focus now stands on the first widget, and the Shift+Tab is sent there to step back from it.
    // Should it return to this method, a focus widget exists and the ordinary branch takes it.
    if (QWidget* first = QApplication::focusWidget()) {
        QKeyEvent backtab(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier);
        QCoreApplication::sendEvent(first, &backtab);
    }
    return true;
}
