#pragma once

#include <QObject>
#include <chrono>
#include <functional>
#include <optional>

class AppTray;
class AppWindow;

// The window, the tray icon and the way out. Closing the window hides it while a tray icon
// can bring it back, and only minimises it on a desktop without a tray. The tray's "Quit",
// a stop signal and the end of the desktop session all leave the same way: the leaving step
// (the disconnection, which clears the system proxy), a pause, then exit code 0.
class AppShell : public QObject {
    Q_OBJECT
public:
    static inline const QString noTrayLogLine = QStringLiteral(
        "No system tray on this desktop: closing the window minimises it instead of hiding it");

    // `trayAvailable`: none asks the desktop.
    explicit AppShell(const QString& assetDir, std::optional<bool> trayAvailable = std::nullopt,
                      QObject* parent = nullptr);
    ~AppShell() override;

    AppWindow* window() const { return _window; }
    // The tray icon, made on the first call. show() has it made right after the window's first
    // frame, so that loading its picture and reaching the desktop's tray do not hold that
    // frame up.
    AppTray* tray();
    // Asked of the desktop on the first call (when the window is first closed), not at start.
    bool trayAvailable();

    // Shows the window; the tray icon follows its first frame (or, for a window that is never
    // exposed, `trayAtTheLatest` after the show).
    void show();
    static constexpr std::chrono::milliseconds trayAtTheLatest{1000};
    // What the tray's Quit does: runs the leaving step, stops listening to the tray, removes
    // its icon, minimises the window, waits, then ends the event loop with code 0.
    void quit();
    void setLeavingStep(std::function<void()> step, std::chrono::milliseconds wait);

Q_SIGNALS:
    // Once, right after the tray icon that follows the window's first frame.
    void firstFrameShown();

private:
    void _afterFirstFrame();
    void _onCloseRequested();
    // The loop is ending without Quit (the session manager or someone else ended it): there
    // is no time left to wait, but the leaving step still runs so nothing is left pointing at
    // a core that is about to go.
    void _onAboutToQuit();
    void _runLeavingStep();

    QString _assetDir;
    AppWindow* _window;
    AppTray* _tray = nullptr;
    std::optional<bool> _trayAvailable;
    bool _noTrayLogged = false;
    std::function<void()> _leavingStep;
    std::chrono::milliseconds _leavingWait{0};
    bool _leavingStepRan = false;
    bool _quitting = false;
};
