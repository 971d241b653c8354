/*
 * Ties the window, the tray icon and the end of the program together. The tray is created on
 * demand, normally after the first frame, and a close request hides or minimises the window
 * depending on whether a tray exists. All ways out meet in _runLeavingStep(), whose flag lets the
 * step run once however many of them fire.
 */
#include "ui/app_shell.h"

#include <QApplication>
#include <QDir>
#include <QSessionManager>
#include <QSystemTrayIcon>
#include <QTimer>

#include "core/log.h"
#include "ui/app_tray.h"
#include "ui/app_window.h"
#include "ui/kit/after_first_frame.h"

// An application object must exist already, as its signals are connected here.
AppShell::AppShell(const QString& assetDir, std::optional<bool> trayAvailable, QObject* parent)
    : QObject(parent),
      _assetDir(assetDir),
      _window(new AppWindow()),
      _trayAvailable(trayAvailable) {
    connect(_window, &AppWindow::closeRequested, this, &AppShell::_onCloseRequested);
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // Log-out or shut-down: the session manager asks us to save; we leave as Quit does.
        connect(gui, &QGuiApplication::commitDataRequest, this,
                [this](QSessionManager&) { quit(); });
    }
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
            &AppShell::_onAboutToQuit);
    afterFirstFrame(
        _window, this, [this] { _afterFirstFrame(); }, trayAtTheLatest);
}

AppShell::~AppShell() {
    // The window has no parent, so it is deleted by hand; the tray is a child and goes with this
    // object.
    delete _window;
}

AppTray* AppShell::tray() {
    if (!_tray) {
        _tray = new AppTray(QDir(_assetDir).filePath(QStringLiteral("app_icon.ico")), this);
        if (_quitting) {
            // Asked for after Quit: an icon that is neither shown nor listened to.
            _tray->icon()->hide();
            return _tray;
        }
        connect(_tray, &AppTray::quitRequested, this, &AppShell::quit);
        connect(_tray, &AppTray::activated, this, [this] { _window->bringToFront(); });
    }
    return _tray;
}

bool AppShell::trayAvailable() {
    // The first answer is kept for the whole run, so a tray that appears or goes later changes
    // nothing.
    if (!_trayAvailable) {
        _trayAvailable = QSystemTrayIcon::isSystemTrayAvailable();
    }
    return *_trayAvailable;
}

void AppShell::show() {
    _window->showCentred();
}

void AppShell::_afterFirstFrame() {
    if (!_quitting) {
        tray();
    }
    Q_EMIT firstFrameShown();
}

void AppShell::setLeavingStep(std::function<void()> step, std::chrono::milliseconds wait) {
    _leavingStep = std::move(step);
    _leavingWait = wait;
}

void AppShell::_onCloseRequested() {
    if (trayAvailable()) {
        _window->hide();
        return;
    }
    // Hidden without a tray icon, the window could never be brought back.
    if (!_noTrayLogged) {
        _noTrayLogged = true;
        Log::log(noTrayLogLine);
    }
    _window->showMinimized();
}

void AppShell::_runLeavingStep() {
    if (_leavingStepRan) {
        return;
    }
    // Set before the step is called, so that a step which leads back here does not start a second
    // time.
    _leavingStepRan = true;
    if (_leavingStep) {
        _leavingStep();
    }
}

void AppShell::quit() {
    if (_quitting) {
        return;
    }
    // Set first, so that a tray asked for from here on stays hidden and a second Quit does
    // nothing.
    _quitting = true;
    _runLeavingStep();
    if (_tray) {
        _tray->disconnect(this);
        _tray->icon()->hide();
    }
    _window->showMinimized();
    // The timer belongs to the application, so the exit still comes if this object is destroyed
    // during the pause. The exit then raises aboutToQuit, where the leaving step is skipped as
    // already run.
    QTimer::singleShot(_leavingWait, qApp, [] { QCoreApplication::exit(0); });
}

void AppShell::_onAboutToQuit() {
    _runLeavingStep();
}
