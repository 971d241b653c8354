#pragma once

#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <optional>

// A small private desktop for one end-to-end case: a bare X server (no window manager), its
// own desktop bus (which starts the accessibility bus on demand, as a desktop's bus does) and
// a stand-in tray that docks icons. Programs started with env() see only this desktop.
// Everything it started is ended when it goes.
class DesktopSession {
public:
    DesktopSession();
    ~DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    // False when a piece is missing on this machine; why() says which.
    bool ok() const { return _why.isEmpty(); }
    QString why() const { return _why; }

    // For programs of this desktop: its display and bus, the X11 platform, accessibility on.
    QProcessEnvironment env() const { return _env; }
    QString busAddress() const { return _busAddress; }

    // Where the first docked tray icon sits on the screen, once a program has docked one.
    std::optional<QPoint> trayIcon(int waitMs = 30000);

    // Real input through XTest: a click at a screen position, or key chords ("Down",
    // "Return", "ctrl+v").
    bool click(QPoint at, int button = 1);
    bool keys(const QStringList& chords);
    // Types plain text (letters, digits, spaces and simple punctuation) into the focused control.
    bool type(const QString& text);
    // Puts `text` on the clipboard (held by a helper process until the next call or the end).
    bool setClipboard(const QString& text);
    // A pop-up menu of a program once one is on screen (none after `waitMs`).
    std::optional<QRect> popup(int waitMs = 10000);

private:
    bool _startServer();
    bool _startBus();
    bool _startTray();
    bool _runInput(const QStringList& arguments, QByteArray* output = nullptr);

    QString _why;
    QProcessEnvironment _env;
    QString _busAddress;
    QProcess _server;
    QProcess _bus;
    QProcess _tray;
    QProcess _clipboard;
    std::optional<QPoint> _icon;
};
