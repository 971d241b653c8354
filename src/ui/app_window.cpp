#include "ui/app_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include "core/app_info.h"

AppWindow::AppWindow(QWidget* rootScreen, QWidget* parent) : QWidget(parent) {
    setWindowTitle(QString::fromLatin1(AppInfo::windowTitle));
    setFixedSize(fixedWidth, fixedHeight);
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(rootScreen);
}

void AppWindow::showCentred() {
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        QRect frame(QPoint(0, 0), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    show();
    raise();
    activateWindow();
}

void AppWindow::closeEvent(QCloseEvent* event) {
    // Closing only hides the window; the tray's Quit ends the program.
    event->ignore();
    hide();
    Q_EMIT closeRequested();
}
