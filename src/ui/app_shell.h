#pragma once

#include <QObject>
#include <chrono>
#include <functional>

class AppTray;
class AppWindow;
class MyApp;

// The window, the tray icon and the way out: closing the window hides it, the tray's
// "Quit" ends the process with code 0.
class AppShell : public QObject {
    Q_OBJECT
public:
    explicit AppShell(const QString& assetDir, QObject* parent = nullptr);
    ~AppShell() override;

    AppWindow* window() const { return _window; }
    AppTray* tray() const { return _tray; }

    void show();
    // What the tray's Quit does: runs the leaving step (the disconnection), waits, then ends
    // the event loop with code 0.
    void quit();
    void setLeavingStep(std::function<void()> step, std::chrono::milliseconds wait);

private:
    AppWindow* _window;
    AppTray* _tray;
    std::function<void()> _leavingStep;
    std::chrono::milliseconds _leavingWait{0};
    bool _quitting = false;
};
