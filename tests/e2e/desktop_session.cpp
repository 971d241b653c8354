/*
 * Builds a private X11 desktop out of child processes and drives it through small helper programs.
 * The constructor looks for the tools before it starts anything, then brings up the server, the
 * bus and the tray in that order; the first failure puts its reason into `_why`, which ok() reads,
 * and skips the rest. The environment in `_env` gains the display number on the way, so whatever
 * is started later finds this server. Clicks, keys and the pop-up search run one short-lived
 * helper each, while the tray and clipboard helpers stay alive and report by lines on their
 * output.
 */
#include "desktop_session.h"

#include "test_processes.h"

#include <QFile>
#include <QHash>
#include <QStandardPaths>

namespace {

const QString inputTool = QStringLiteral(TALVO_BIN_DIR "/x11_input");
const QString trayTool = QStringLiteral(TALVO_BIN_DIR "/x11_fake_tray");
const QString clipboardTool = QStringLiteral(TALVO_BIN_DIR "/x11_clipboard");

}  // namespace

using TestProcesses::nextLine;
using TestProcesses::stop;

DesktopSession::DesktopSession() {
    for (const QString& tool : {QStringLiteral("Xvfb"), QStringLiteral("dbus-daemon")}) {
        if (QStandardPaths::findExecutable(tool).isEmpty()) {
            _why = tool + QStringLiteral(" is not installed");
            return;
        }
    }
    for (const QString& tool : {inputTool, trayTool, clipboardTool}) {
        if (!QFile::exists(tool)) {
            _why = tool + QStringLiteral(" was not built (no X11 or XTest headers)");
            return;
        }
    }
    _env = QProcessEnvironment::systemEnvironment();
    // Whatever desktop the test runner has must not leak in.
    for (const QString& name :
         {QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("AT_SPI_BUS_ADDRESS"),
          QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("XAUTHORITY")}) {
        _env.remove(name);
    }
    _env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Makes Qt programs publish their accessible objects even when no screen reader or desktop
    // setting asks for it.
    _env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    // The order matters: the tray needs the DISPLAY that _startServer() stores. Stopping at the
    // first failure also keeps a later step from overwriting `_why`.
    if (_startServer() && _startBus()) {
        _startTray();
    }
}

DesktopSession::~DesktopSession() {
    // The bus first: the accessibility bus and its registry leave with it.
    for (QProcess* process : {&_bus, &_clipboard, &_tray, &_server}) {
        // After an early return in the constructor some of these were never started; the loop goes
        // over them all the same.
        stop(*process);
    }
}

bool DesktopSession::_startServer() {
    // Xvfb picks a free display itself and writes its number to the pipe.
    _server.start(QStandardPaths::findExecutable(QStringLiteral("Xvfb")),
                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                   QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                   QStringLiteral("tcp")});
    // Descriptor 1 is the server's standard output, so the number arrives as a line there: "99"
    // becomes the display ":99". Xvfb writes it once it is ready for clients, so this also waits
    // for the server.
    const std::optional<QByteArray> display =
        _server.waitForStarted() ? nextLine(_server, 30000) : std::nullopt;
    if (!display) {
        _why = QStringLiteral("Xvfb did not start");
        return false;
    }
    _env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":") + QString::fromLatin1(*display));
    return true;
}

bool DesktopSession::_startBus() {
    const std::optional<QString> address = TestProcesses::startSessionBus(_bus, _env);
    if (!address) {
        _why = QStringLiteral("the desktop bus did not start: ") +
               QString::fromLocal8Bit(_bus.readAllStandardError());
        return false;
    }
    _busAddress = *address;
    return true;
}

bool DesktopSession::_startTray() {
    _tray.setProcessEnvironment(_env);
    _tray.start(trayTool, {QStringLiteral("--dock")});
    // An empty optional is unequal to any value, so a timeout fails like a wrong line. The "ready"
    // line has to be consumed here, because trayIcon() takes the next line of the same output.
    if (!_tray.waitForStarted() || nextLine(_tray, 30000) != QByteArray("ready")) {
        _why = QStringLiteral("the stand-in tray did not start");
        return false;
    }
    return true;
}

// The helper's line is used up by reading it, so the position is kept for later calls. "docked
// 1200 10" gives the point (1200, 10); a line of another form gives nothing and leaves `_icon`
// unset.
std::optional<QPoint> DesktopSession::trayIcon(int waitMs) {
    if (_icon) {
        return _icon;
    }
    const std::optional<QByteArray> line = nextLine(_tray, waitMs);
    if (!line) {
        return std::nullopt;
    }
    const QList<QByteArray> parts = line->split(' ');
    if (parts.size() != 3 || parts[0] != "docked") {
        return std::nullopt;
    }
    _icon = QPoint(parts[1].toInt(), parts[2].toInt());
    return _icon;
}

// Blocks until the helper ends, for at most 30 seconds, and succeeds only on exit code 0. `output`
// is filled even on failure, so callers check the result first.
bool DesktopSession::_runInput(const QStringList& arguments, QByteArray* output) {
    QProcess input;
    input.setProcessEnvironment(_env);
    input.start(inputTool, arguments);
    const bool done = input.waitForFinished(30000) && input.exitStatus() == QProcess::NormalExit &&
                      input.exitCode() == 0;
    if (output) {
        *output = input.readAllStandardOutput();
    }
    return done;
}

// The helper does the waiting, so `waitMs` should stay below the 30 seconds that _runInput()
// allows it. It prints x, y, width and height: "100 200 80 30" is an 80 by 30 menu at (100, 200).
std::optional<QRect> DesktopSession::popup(int waitMs) {
    QByteArray output;
    if (!_runInput({QStringLiteral("popup"), QString::number(waitMs)}, &output)) {
        return std::nullopt;
    }
    const QList<QByteArray> parts = output.trimmed().split(' ');
    if (parts.size() != 4) {
        return std::nullopt;
    }
    return QRect(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt());
}

bool DesktopSession::click(QPoint at, int button) {
    return _runInput({QStringLiteral("click"), QString::number(at.x()), QString::number(at.y()),
                      QString::number(button)});
}

bool DesktopSession::keys(const QStringList& chords) {
    return _runInput(QStringList{QStringLiteral("key")} + chords);
}

// Turns each character into a key chord: "Ab." becomes shift+a, b, period. The chords are sent
// only after the whole text is converted, so one unsupported character means that nothing is
// typed.
bool DesktopSession::type(const QString& text) {
    static const QHash<QChar, QString> named{{QLatin1Char(' '), QStringLiteral("space")},
                                             {QLatin1Char('.'), QStringLiteral("period")},
                                             {QLatin1Char('-'), QStringLiteral("minus")},
                                             {QLatin1Char('/'), QStringLiteral("slash")},
                                             {QLatin1Char(':'), QStringLiteral("shift+semicolon")}};
    QStringList chords;
    for (const QChar c : text) {
        if (named.contains(c)) {
            chords.append(named.value(c));
        } else if (c.isUpper() && c.unicode() < 128) {
            // isUpper() and isLetterOrNumber() also accept characters beyond ASCII, which the
            // bound of 128 keeps out.
            chords.append(QStringLiteral("shift+") + c.toLower());
        } else if (c.isLetterOrNumber() && c.unicode() < 128) {
            chords.append(c);
        } else {
            return false;
        }
    }
    return keys(chords);
}

bool DesktopSession::setClipboard(const QString& text) {
    // In X11 the program that owns the clipboard serves its content, so the helper must stay alive
    // after this returns. The one QProcess can run only one helper, so the previous one ends
    // first.
    stop(_clipboard);
    _clipboard.setProcessEnvironment(_env);
    _clipboard.start(clipboardTool, {text});
    return _clipboard.waitForStarted() && nextLine(_clipboard, 30000) == QByteArray("ready");
}
