/*
 * Translates between a connection controller and a line-based script interface: notifications
 * become JSON lines, and command words become calls on the controller or its monitor. The
 * notifications of both arrive in one slot, which compares the controller's state with the last
 * one shown, reports errors and schedules the server list on a zero-length timer. Stopping a
 * started run is indirect: the controller is asked to disconnect, and the run ends when the
 * notification of the disconnected state comes back.
 */
#include "cli/headless_session.h"

#include <QTextStream>

#include "connection/connection_provider.h"

using json = nlohmann::ordered_json;

const QString HeadlessSession::unknownCommand = QStringLiteral("unknown command: ");
const QString HeadlessSession::unknownTag = QStringLiteral("no server of the key has the tag ");
const QString HeadlessSession::notConnected = QStringLiteral("not connected: ");

namespace {

std::string text(const QString& value) {
    return value.toStdString();
}

json tagOrNull(const VlessStaticPtr& server) {
    return server ? json(text(server->tag)) : json(nullptr);
}

}  // namespace

// The controller and the stream are kept as references and must outlive the session. The shown
// state starts as the controller's present one, so the first state event marks the first departure
// from it.
HeadlessSession::HeadlessSession(ConnectionProvider& provider, VpnKeyPtr key, QTextStream& out,
                                 QObject* parent)
    : QObject(parent),
      _provider(provider),
      _monitor(provider.locationMonitor()),
      _key(std::move(key)),
      _out(out),
      _shownState(provider.state()) {
    _locationsTimer.setSingleShot(true);
    _locationsTimer.setInterval(0);
    connect(&_locationsTimer, &QTimer::timeout, this, &HeadlessSession::_writeLocations);
    connect(&_provider, &ConnectionProvider::changed, this, &HeadlessSession::_onChanged);
    connect(&_monitor, &LocationMonitor::changed, this, &HeadlessSession::_onChanged);
    // The monitor's own slot on this timer was connected first, so by the time this one runs
    // the poll has been started and its answers are on their way.
    connect(&_monitor.pollTimer(), &QTimer::timeout, this, &HeadlessSession::_onPoll);
}

void HeadlessSession::start() {
    _started = true;
    _provider.connect(_key);
}

void HeadlessSession::stop() {
    if (_finished) {
        return;
    }
    // Recorded before disconnect(), because _onChanged reads it to choose the exit code and could
    // run during that call.
    _stopRequested = true;
    if (!_started) {
        _finish(0);
        return;
    }
    switch (_provider.state()) {
        case ConnectionProviderState::connecting:
        case ConnectionProviderState::reconnecting:
        case ConnectionProviderState::connect:
            _provider.disconnect();
            break;
        case ConnectionProviderState::disconnecting:
        case ConnectionProviderState::disconnect:
            // Already on its way out.
            break;
    }
}

void HeadlessSession::handleCommand(const QString& line) {
    // Runs of spaces collapse, so "  pin   TAG " gives the two words pin and TAG. Word counts are
    // checked exactly: "quit now" is answered as an unknown command.
    const QStringList words = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty() || _finished) {
        return;
    }
    const QString& name = words.first();
    if (name == QLatin1String("quit") && words.size() == 1) {
        stop();
        return;
    }
    if (name == QLatin1String("sort") && words.size() == 2 &&
        (words[1] == toName(VlessSortType::byPing) ||
         words[1] == toName(VlessSortType::byAlphabet))) {
        _monitor.changeSortType(words[1] == toName(VlessSortType::byPing)
                                    ? VlessSortType::byPing
                                    : VlessSortType::byAlphabet);
        return;
    }
    const bool isPin = name == QLatin1String("pin") && words.size() == 2;
    const bool isAuto = name == QLatin1String("auto") && words.size() == 1;
    if (!isPin && !isAuto) {
        _write(errorEvent(unknownCommand + line.trimmed()));
        return;
    }
    // The controller would drop the call silently; the script should know it went nowhere.
    if (!_isConnected()) {
        _write(errorEvent(notConnected + line.trimmed()));
        return;
    }
    if (isAuto) {
        _monitor.changeLocation(nullptr);
        return;
    }
    // The tags are looked up in the controller's current key, and the first server with the tag
    // wins. _isConnected() has already ruled out a null key.
    const VpnKeyPtr key = _provider.currentKey();
    for (const VlessStaticPtr& server : key->vlessStatics) {
        if (server->tag == words[1]) {
            _monitor.changeLocation(server);
            return;
        }
    }
    _write(errorEvent(unknownTag + words[1]));
}

bool HeadlessSession::_isConnected() const {
    return _provider.state() == ConnectionProviderState::connect && _provider.currentKey();
}

void HeadlessSession::_onChanged() {
    if (_finished) {
        return;
    }
    const ConnectionProviderState state = _provider.state();
    const bool stateChanged = state != _shownState;
    if (stateChanged) {
        _shownState = state;
        _write(stateEvent(state));
    }
    // Shown once, like the key card's dialog does.
    if (const std::optional<QString> error = _provider.errorMessage()) {
        _provider.clearError();
        _controllerFailed = true;
        _write(errorEvent(*error));
    }
    if (state == ConnectionProviderState::connect) {
        _locationsTimer.start();
    }
    // A repeated notification of the disconnected state does not end the run; the change into it
    // does. The error flag is never reset, so an error shown at any time in the run gives 1 even
    // after "quit". A "quit" without errors gives 0, and a disconnect nobody asked for gives 1.
    if (stateChanged && state == ConnectionProviderState::disconnect) {
        _finish(_stopRequested && !_controllerFailed ? 0 : 1);
    }
}

// Only marks that a poll ran; the line itself waits for the next change notification. Writing it
// clears the mark, so an unchanged list is printed once after a poll and the next identical one is
// dropped.
void HeadlessSession::_onPoll() {
    if (_isConnected()) {
        _pollSinceLastLocations = true;
    }
}

void HeadlessSession::_writeLocations() {
    if (_finished || !_isConnected()) {
        return;
    }
    const json event = locationsEvent(_monitor.locations(), _monitor.isOnline());
    // The indent of -1 keeps the event on one line, non-ASCII text is left unescaped, and invalid
    // UTF-8 is replaced instead of throwing.
    std::string line = event.dump(-1, ' ', false, json::error_handler_t::replace);
    // A poll always gets its line; other notifications only when the picture changed.
    if (line == _lastLocations && !_pollSinceLastLocations) {
        return;
    }
    _pollSinceLastLocations = false;
    _lastLocations = std::move(line);
    _out << QString::fromStdString(_lastLocations) << '\n';
    _out.flush();
}

void HeadlessSession::_write(const json& event) {
    _out << QString::fromStdString(event.dump(-1, ' ', false, json::error_handler_t::replace))
         << '\n';
    _out.flush();
}

// The signal goes through the event queue so that a listener attached after start() returns still
// gets it, as connectKey's does. Both callers check _finished first, so it is emitted once.
void HeadlessSession::_finish(int exitCode) {
    _finished = true;
    _locationsTimer.stop();
    QMetaObject::invokeMethod(
        this, [this, exitCode] { Q_EMIT finished(exitCode); }, Qt::QueuedConnection);
}

json HeadlessSession::stateEvent(ConnectionProviderState state) {
    return {{"event", "state"}, {"state", text(toName(state))}};
}

json HeadlessSession::errorEvent(const QString& message) {
    return {{"event", "error"}, {"message", text(message)}};
}

json HeadlessSession::locationsEvent(const KeyLocations& key, bool isOnline) {
    json servers = json::array();
    for (const VlessStaticPtr& server : key.servers) {
        // The test is for a missing ping, not for its value: a ping of 0 stays a number, and a
        // missing one becomes null.
        const std::optional<int> ping = key.ping(*server);
        servers.push_back({{"tag", text(server->tag)},
                           {"title", text(server->title)},
                           {"ping", ping ? json(*ping) : json(nullptr)}});
    }
    return {{"event", "locations"},
            {"online", isOnline},
            {"active", tagOrNull(key.active)},
            {"pinned", tagOrNull(key.pinned)},
            {"servers", servers}};
}
