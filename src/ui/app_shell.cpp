#include "ui/app_shell.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>

#include "ui/app_tray.h"
#include "ui/app_window.h"
#include "ui/my_app.h"

AppShell::AppShell(const QString& assetDir, QObject* parent)
    : QObject(parent),
      _window(new AppWindow(new MyApp())),
      _tray(new AppTray(QDir(assetDir).filePath(QStringLiteral("app_icon.ico")), this)) {
    connect(_tray, &AppTray::quitRequested, this, &AppShell::quit);
    connect(_tray, &AppTray::activated, this, &AppShell::show);
}

AppShell::~AppShell() {
    delete _window;
}

void AppShell::show() {
    _window->showCentred();
}

void AppShell::setLeavingStep(std::function<void()> step, std::chrono::milliseconds wait) {
    _leavingStep = std::move(step);
    _leavingWait = wait;
}

void AppShell::quit() {
    if (_quitting) {
        return;
    }
    _quitting = true;
    if (_leavingStep) {
        _leavingStep();
    }
    QTimer::singleShot(_leavingWait, qApp, [] { QCoreApplication::exit(0); });
}
