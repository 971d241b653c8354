#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <nlohmann/json.hpp>

#include "connection/key_locations.h"
#include "core/connection_enums.h"
#include "keys/vpn_key_new.h"

class ConnectionProvider;
class LocationMonitor;
class QTextStream;

// One connection without the window: turns the controller's notifications into event lines
// (one JSON object per line, written and flushed at once) and command lines into the
// controller's operations, and decides how the run ends.
//
// Events: {"event":"state",...} on every state change, {"event":"locations",...} while
// connected after every poll and whenever the pinned server, the servers' order or pings, the
// active server or the connectivity change, {"event":"error",...} for each error the
// controller reports and for each command that cannot be carried out.
// Commands: "pin TAG", "auto", "sort byPing|byAlphabet", "quit".
class HeadlessSession : public QObject {
    Q_OBJECT
public:
    HeadlessSession(ConnectionProvider& provider, VpnKeyPtr key, QTextStream& out,
                    QObject* parent = nullptr);

    // Starts connecting the key.
    void start();
    // One line of input; a line that names no command, or a tag of no server, changes nothing
    // and is answered with an error event.
    void handleCommand(const QString& line);
    // "quit", SIGINT, SIGTERM: disconnects; the run then finishes with 0 unless the stop
    // itself reported an error.
    void stop();

    static nlohmann::ordered_json stateEvent(ConnectionProviderState state);
    static nlohmann::ordered_json errorEvent(const QString& message);
    // The connected key's servers in their current order; `isOnline` as last checked.
    static nlohmann::ordered_json locationsEvent(const KeyLocations& key, bool isOnline);

    // The texts of the error events of commands.
    static const QString unknownCommand;
    static const QString unknownTag;
    static const QString notConnected;

Q_SIGNALS:
    // Once the connection has ended: 0 after a clean stop that was asked for, 1 when the
    // connect failed, a core ended it or the stop reported an error. Always delivered on a
    // later turn of the event loop than the call that caused it.
    void finished(int exitCode);

private:
    void _onChanged();
    void _onPoll();
    void _writeLocations();
    void _write(const nlohmann::ordered_json& event);
    void _finish(int exitCode);
    bool _isConnected() const;

    ConnectionProvider& _provider;
    LocationMonitor& _monitor;
    VpnKeyPtr _key;
    QTextStream& _out;
    ConnectionProviderState _shownState;
    // Notifications come in bursts (a state change, then each answer of the poll): one
    // locations line per turn of the loop at most.
    QTimer _locationsTimer;
    std::string _lastLocations;
    bool _pollSinceLastLocations = false;
    bool _started = false;
    bool _stopRequested = false;
    bool _controllerFailed = false;
    bool _finished = false;
};
