#pragma once

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "connection/location_monitor.h"
#include "connection/utils.h"
#include "connection/xray_api_client.h"
#include "connection/xray_api_module.h"
#include "core/connection_enums.h"
#include "keys/vpn_key_new.h"
#include "platform/result.h"

class CoreProcess;
class DeploymentSettings;
class Dll;
class NetAdapters;
class Preferences;

// The one object that owns the connection: which key is connected, in which mode and state,
// the cores and their ports, the gRPC channel to Xray's API and the last error text. What is
// learnt about the servers once connected (pings, the active and the pinned server, the
// connectivity check, the list's order) lives in its LocationMonitor, which it starts with
// what the running connection offers and stops when that ends. Screens read each of the two
// they show and redraw on its `changed()`.
//
// Everything runs on the UI thread. connect and disconnect start sequences that run on by
// themselves; a disconnect (or a newer connect) that arrives while a connect sequence still
// runs abandons that sequence, which then ends the cores it started and leaves nothing behind.
class ConnectionProvider : public QObject {
    Q_OBJECT
public:
    // The pause after stopping the old connection and after starting the cores.
    static constexpr std::chrono::milliseconds corePause{1000};
    static constexpr std::chrono::milliseconds pollInterval = LocationMonitor::pollInterval;
    static constexpr std::chrono::milliseconds connectivityCheckTimeLimit =
        LocationMonitor::connectivityCheckTimeLimit;

    // Relative to the working directory.
    static const QString xrayProgram;
    static const QString singBoxProgram;
    static const QString xrayConfigPath;
    static const QString singBoxConfigPath;

    // The texts that start errorMessage, one per failing step.
    static const QString findPortsFailed;
    static const QString singBoxConfigFailed;
    static const QString singBoxWriteFailed;
    static const QString xrayConfigFailed;
    static const QString xrayWriteFailed;
    static const QString singBoxStartFailed;
    static const QString singBoxAssignFailed;
    static const QString xrayStartFailed;
    static const QString xrayAssignFailed;
    static const QString systemProxyFailed;
    static const QString channelCreateFailed;
    static const QString stoppingFailed;
    static const QString xrayError;
    static const QString singBoxError;
    // Every server of the connected key refuses its REALITY settings.
    static const QString keyRefusedText;

    // The pauses and periods.
    struct Timings {
        std::chrono::milliseconds pause = corePause;
        std::chrono::milliseconds poll = pollInterval;
        std::chrono::milliseconds checkTimeLimit = connectivityCheckTimeLimit;
    };
    // How the API channel is made; a failure is reported like any failing step.
    using ChannelFactory =
        std::function<Result<std::shared_ptr<XrayApiClient>>(QString host, int port)>;
    // What a connection is made with besides what it drives.
    struct Config {
        Timings timings;
        // The range ports are drawn from.
        PortRange portRange;
        // None: through the module talvo_xray_api.
        ChannelFactory channelFactory;
    };

    ConnectionProvider(Preferences& preferences, Dll& dll, NetAdapters& netAdapters,
                       const DeploymentSettings& deployment, QObject* parent = nullptr);
    ConnectionProvider(Preferences& preferences, Dll& dll, NetAdapters& netAdapters,
                       const DeploymentSettings& deployment, Config config,
                       QObject* parent = nullptr);
    ~ConnectionProvider() override;

    ConnectionProviderState state() const { return _state; }
    ConnectMode connectMode() const { return _connectMode; }
    // The key being connected or connected; a failed connect leaves it set.
    VpnKeyPtr currentKey() const { return _currentKey; }
    std::optional<QString> errorMessage() const { return _errorMessage; }
    const std::shared_ptr<XrayApiClient>& apiChannel() const { return _apiChannel; }
    std::optional<int> tunControllerPort() const { return _tunControllerPort; }
    // The servers of the current key: their order and pings, the active and pinned server,
    // the connectivity check.
    LocationMonitor& locationMonitor() { return _monitor; }
    const LocationMonitor& locationMonitor() const { return _monitor; }
    // Connect and stop sequences still running, abandoned ones included (they still end what
    // they started); 0 once everything has settled.
    int sequencesInFlight() const { return *_inFlight; }

    // Completes once the connect sequence has been started (after the pause of a reconnect).
    QCoro::Task<void> connect(VpnKeyPtr key);
    // Starts the stop sequence and returns.
    void disconnect();
    // Used by the next connect; a running connection is left as it is.
    void changeConnectMode(ConnectMode mode);
    // The key card calls it once it has shown the text; no notification.
    void clearError();
    // Stops the poll and drops the listeners.
    void dispose();

    // The waits of the connect sequence.
    enum class ConnectWait {
        reconnectPause,
        adapterCount,
        adapterRemoval,
        singBoxStart,
        xrayStart,
        settlePause
    };

Q_SIGNALS:
    void changed();
    // The connect sequence has started what it now waits for, and waits.
    void waiting(ConnectionProvider::ConnectWait wait);

private:
    // The cores of one connect sequence.
    struct Cores;
    // What tells one core's failures apart.
    struct CoreSteps {
        ConnectWait wait;
        QString startFailed;
        QString assignFailed;
        QString errorPrefix;
    };

    void _changeState(ConnectionProviderState state);
    QCoro::Task<void> _connectWindows(VpnKeyPtr key, quint64 sequence);
    QCoro::Task<void> _disconnectWindows(quint64 sequence, std::shared_ptr<Cores> cores);
    QCoro::Task<bool> _startCore(CoreProcess* core, CoreSteps steps, std::shared_ptr<Cores> cores,
                                 quint64 sequence, std::function<bool()> abandoned);

    bool _isCurrent(quint64 sequence) const { return sequence == _sequence; }
    void _reachedWait(ConnectWait wait);
    void _shutDownChannel();
    void _fail(const QString& prefix, const QString& error);
    void _watchCore(CoreProcess& core, quint64 sequence, const QString& prefix);

    Preferences& _preferences;
    Dll& _dll;
    NetAdapters& _netAdapters;
    std::optional<QString> _connectivityCheckUrl;

    ConnectionProviderState _state = ConnectionProviderState::disconnect;
    ConnectMode _connectMode = ConnectMode::vpn;
    VpnKeyPtr _currentKey;
    std::optional<QString> _errorMessage;
    std::shared_ptr<XrayApiClient> _apiChannel;
    std::optional<int> _tunControllerPort;

    // Bumped by every connect and disconnect: a sequence that finds it changed after a wait
    // has been abandoned.
    quint64 _sequence = 0;
    // The cores of the connection (or of the connect sequence still running).
    std::shared_ptr<Cores> _cores;
    // Counted by each running sequence; shared, so that a sequence outliving this object can
    // still count itself out.
    std::shared_ptr<int> _inFlight = std::make_shared<int>(0);

    Timings _timings;
    PortRange _portRange;
    ChannelFactory _channelFactory;
    // Opened at the first connect.
    XrayApiModule _xrayApiModule;

    LocationMonitor _monitor;
};
