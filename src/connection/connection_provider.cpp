#include "connection/connection_provider.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <utility>

#include "connection/core_process.h"
#include "connection/get_config.h"
#include "connection/location_status.h"
#include "connection/net_adapters.h"
#include "core/deployment_settings.h"
#include "core/preferences.h"
#include "platform/console.h"
#include "platform/dll.h"
#include "platform/pause.h"
#include "platform/safe_file.h"
#include "platform/tun_permission.h"

#ifdef Q_OS_WIN
const QString ConnectionProvider::xrayProgram = QStringLiteral("lib_win/xray.exe");
const QString ConnectionProvider::singBoxProgram = QStringLiteral("lib_win/sing-box.exe");
#else
const QString ConnectionProvider::xrayProgram = QStringLiteral("lib_win/xray");
const QString ConnectionProvider::singBoxProgram = QStringLiteral("lib_win/sing-box");
#endif
const QString ConnectionProvider::xrayConfigPath = QStringLiteral("lib_win/xrayconfig.json");
const QString ConnectionProvider::singBoxConfigPath = QStringLiteral("lib_win/singconfig.json");

const QString ConnectionProvider::findPortsFailed = QStringLiteral("Find free ports failed: ");
const QString ConnectionProvider::singBoxConfigFailed =
    QStringLiteral("Sing-box tun config generation failed: ");
const QString ConnectionProvider::singBoxWriteFailed =
    QStringLiteral("Write sing-box configuration failed: ");
const QString ConnectionProvider::xrayConfigFailed =
    QStringLiteral("Xray configuration generation failed: ");
const QString ConnectionProvider::xrayWriteFailed =
    QStringLiteral("Write xray configuration failed: ");
const QString ConnectionProvider::singBoxStartFailed = QStringLiteral("Start sing-box failed: ");
const QString ConnectionProvider::singBoxAssignFailed =
    QStringLiteral("Assign sing-box to job failed: ");
const QString ConnectionProvider::xrayStartFailed = QStringLiteral("Start xray failed: ");
const QString ConnectionProvider::xrayAssignFailed = QStringLiteral("Assign xray to job failed: ");
const QString ConnectionProvider::systemProxyFailed =
    QStringLiteral("System proxy setting failed: ");
const QString ConnectionProvider::channelCreateFailed =
    QStringLiteral("XRay channel create failed: ");
const QString ConnectionProvider::stoppingFailed = QStringLiteral("Stopping VPN error: ");
const QString ConnectionProvider::xrayError = QStringLiteral("Xray error: ");
const QString ConnectionProvider::singBoxError = QStringLiteral("Sing box error: ");
const QString ConnectionProvider::keyRefusedText = QStringLiteral(
    "no server of this key accepts it: its REALITY public key or short id is not "
    "the server's (the servers answer with their own certificate)");

namespace {

// The program's path as the process is started with it, and the configuration as the core
// is given it (with backslashes on Windows).
QString programPath(const QString& relative) {
    // The path is resolved against the working directory at the time of the call: with /opt/app as
    // that directory, lib_win/xray becomes /opt/app/lib_win/xray. The configuration path stays
    // relative, so it depends on the core inheriting the same directory.
    return QDir::current().absoluteFilePath(relative);
}
QStringList coreArguments(const QString& configPath) {
    return {QStringLiteral("run"), QStringLiteral("-c"), QDir::toNativeSeparators(configPath)};
}

// A configuration holds the key's secrets: it is the user's alone, and a link standing at its
// name is replaced, never written through.
Result<void> writeFile(const QString& path, const QByteArray& bytes) {
    return SafeFile::replace(path, bytes, {.replaceLink = true, .ownerOnly = true});
}

// Counts a running sequence for as long as its frame lives.
class InFlight {
public:
    // A connect and the _connectWindows it calls count separately: the counter is 2 while both
    // frames exist and drops to 1 once connect returns and the inner sequence is still waiting.
    // Copying is disabled because a copy would count down without having counted up.
    explicit InFlight(std::shared_ptr<int> counter) : _counter(std::move(counter)) { ++*_counter; }
    ~InFlight() { --*_counter; }
    InFlight(const InFlight&) = delete;
    InFlight& operator=(const InFlight&) = delete;

private:
    std::shared_ptr<int> _counter;
};

}  // namespace

struct ConnectionProvider::Cores {
    std::unique_ptr<CoreProcess> singBox;
    std::unique_ptr<CoreProcess> xray;

    // Ends whichever cores have been created; in proxy mode there is no sing-box. The pointers are
    // kept, so a core's errorString() can still be read afterwards, as _startCore does.
    void end() {
        if (singBox) {
            singBox->end();
        }
        if (xray) {
            xray->end();
        }
    }
};

ConnectionProvider::ConnectionProvider(Preferences& preferences, Dll& dll, NetAdapters& netAdapters,
                                       const DeploymentSettings& deployment, QObject* parent)
    : ConnectionProvider(preferences, dll, netAdapters, deployment, Config{}, parent) {}

ConnectionProvider::ConnectionProvider(Preferences& preferences, Dll& dll, NetAdapters& netAdapters,
                                       const DeploymentSettings& deployment, Config config,
                                       QObject* parent)
    : QObject(parent),
      _preferences(preferences),
      _dll(dll),
      _netAdapters(netAdapters),
      _connectivityCheckUrl(deployment.connectivityCheckUrl),
      _timings(config.timings),
      _portRange(config.portRange),
      _channelFactory(std::move(config.channelFactory)),
      _monitor(preferences, deployment.connectivityCheckUrl,
               {config.timings.poll, config.timings.checkTimeLimit}) {
    // The store is read synchronously, so the stored values are in force before anybody can
    // listen or connect.
    _connectMode = _preferences.readConnectMode();
    // A server that does not know the key's REALITY public key or short id hands the client
    // on to its cover site, whose real certificate Xray then refuses ("x509: ..."). When that
    // is why no server answers, the key never carries anything: the connection fails rather
    // than stays up unusable.
    QObject::connect(&_monitor, &LocationMonitor::everyServerFailed, this, [this] {
        if (_state == ConnectionProviderState::connect && _cores && _cores->xray &&
            _cores->xray->recentOutput().contains("x509:")) {
            _errorMessage = xrayError + keyRefusedText;
            qCDebug(talvoConnection).noquote() << *_errorMessage;
            disconnect();
        }
    });
}

ConnectionProvider::~ConnectionProvider() {
    _monitor.stop();
    // A sequence resumed while this destructor is still running must already find itself
    // abandoned: its QPointer turns null only later, in the QObject base destructor.
    ++_sequence;
    if (_cores) {
        _cores->end();
    }
    _shutDownChannel();
}

void ConnectionProvider::_changeState(ConnectionProviderState state) {
    // Setting the state it already has sends no notification, so a second disconnect during the
    // first does not announce disconnecting again.
    if (state != _state) {
        _state = state;
        Q_EMIT changed();
    }
}

void ConnectionProvider::_reachedWait(ConnectWait wait) {
    Q_EMIT waiting(wait);
}

void ConnectionProvider::_shutDownChannel() {
    if (_apiChannel) {
        _apiChannel->shutdown();
        _apiChannel.reset();
    }
}

QCoro::Task<void> ConnectionProvider::connect(VpnKeyPtr key) {
    const InFlight counted(_inFlight);
    const quint64 sequence = ++_sequence;
    QPointer<ConnectionProvider> self(this);
    if (!_currentKey) {
        _changeState(ConnectionProviderState::connecting);
    } else {
        _changeState(ConnectionProviderState::reconnecting);
        _monitor.stop();
        if (const auto stopped = _dll.stopSingBox(); !stopped) {
            qCDebug(talvoConnection).noquote() << "ERROR connect:" << stopped.error().text;
        }
        if (const auto cleared = _dll.setSystemProxy(std::nullopt); !cleared) {
            qCDebug(talvoConnection).noquote() << "ERROR connect:" << cleared.error().text;
        }
        _netAdapters.deleteUnknowns();
        // The old cores keep StopSingBox's grace to end by themselves (sing-box takes its
        // routes down then, which a kill leaves in place); the connect below ends what is left.
        Pause pause(this, _timings.pause);
        _reachedWait(ConnectWait::reconnectPause);
        co_await pause;
    }
    // A listener of the state change, or a disconnect during the pause, may have taken over.
    if (!self || !_isCurrent(sequence)) {
        co_return;
    }
    _currentKey = key;
    _monitor.follow(key);
    _shutDownChannel();
    _tunControllerPort.reset();
    _connectWindows(std::move(key), sequence);
}

void ConnectionProvider::_fail(const QString& prefix, const QString& error) {
    _errorMessage = prefix + error;
    qCDebug(talvoConnection).noquote() << *_errorMessage;
    // Nothing measured for the key before this connect speaks for it now.
    _monitor.clearFollowedStatus();
    _state = ConnectionProviderState::disconnect;
    Q_EMIT changed();
}

void ConnectionProvider::_watchCore(CoreProcess& core, quint64 sequence, const QString& prefix) {
    static const QString fatal = QStringLiteral("FATAL");
    // The word may come split over two writes: the end of the last chunk is looked at too.
    auto tail = std::make_shared<QString>();
    QObject::connect(&core, &CoreProcess::outputChunk, this,
                     [this, sequence, prefix, tail](const QString& chunk) {
                         const QString text = *tail + chunk;
                         *tail = text.right(fatal.size() - 1);
                         // A core of an ended connection no longer speaks for the current one.
                         if (!_isCurrent(sequence) || !text.contains(fatal)) {
                             return;
                         }
                         _errorMessage = prefix + text;
                         disconnect();
                     });
    // A core that ends without a word (killed, crashed, or an error in its own words) leaves
    // the system proxy pointing at nothing: the same as its "FATAL".
    QObject::connect(
        &core, &CoreProcess::endedByItself, this,
        [this, sequence, prefix, name = QFileInfo(core.program()).baseName()](const QString& how) {
            if (!_isCurrent(sequence) || (_state != ConnectionProviderState::connecting &&
                                          _state != ConnectionProviderState::connect &&
                                          _state != ConnectionProviderState::reconnecting)) {
                return;
            }
            _errorMessage = prefix + name + QStringLiteral(" ended: ") + how;
            qCDebug(talvoConnection).noquote() << *_errorMessage;
            disconnect();
        });
}

QCoro::Task<void> ConnectionProvider::_connectWindows(VpnKeyPtr key, quint64 sequence) {
    const InFlight counted(_inFlight);
    QPointer<ConnectionProvider> self(this);
    const bool isProxy = _connectMode == ConnectMode::proxy;
    auto cores = std::make_shared<Cores>();
    if (_cores) {
        _cores->end();
    }
    _cores = cores;
    std::shared_ptr<XrayApiClient> channel;
    // After every wait: a disconnect or a newer connect has taken over. What this sequence
    // started is ended here; the state belongs to whoever took over.
    const auto abandoned = [&self, &cores, &channel, sequence]() {
        if (self && self->_isCurrent(sequence)) {
            return false;
        }
        cores->end();
        if (channel) {
            channel->shutdown();
            if (self && self->_apiChannel == channel) {
                self->_apiChannel.reset();
            }
        }
        return true;
    };

    // 1. Ports, none drawn twice. A crowded range turns the event loop during the search.
    const Result<int> apiPort = co_await getRandomPort(this, _portRange);
    if (abandoned()) {
        co_return;
    }
    if (!apiPort) {
        _fail(findPortsFailed, apiPort.error().text);
        co_return;
    }
    const QList<int> drawn{apiPort.value()};
    const Result<int> inboundPort = co_await getRandomPort(this, _portRange, drawn);
    if (abandoned()) {
        co_return;
    }
    if (!inboundPort) {
        _fail(findPortsFailed, inboundPort.error().text);
        co_return;
    }

    // 2. sing-box's port and document.
    if (!isProxy) {
        const QList<int> drawnBoth{apiPort.value(), inboundPort.value()};
        const Result<int> tunPort = co_await getRandomPort(this, _portRange, drawnBoth);
        if (abandoned()) {
            co_return;
        }
        if (!tunPort) {
            _fail(findPortsFailed, tunPort.error().text);
            co_return;
        }
        _tunControllerPort = tunPort.value();
        const QByteArray text = GetConfig::singBoxTun(inboundPort.value(), tunPort.value());
        if (const Result<void> written = writeFile(singBoxConfigPath, text); !written) {
            _fail(singBoxWriteFailed, written.error().text);
            co_return;
        }
    }

    // 3. Xray's document.
    const Result<QByteArray> xrayText = GetConfig::xrayVless(
        *key, inboundPort.value(), apiPort.value(), isProxy, _connectivityCheckUrl);
    if (!xrayText) {
        _fail(xrayConfigFailed, xrayText.error().text);
        co_return;
    }
    if (const Result<void> written = writeFile(xrayConfigPath, xrayText.value()); !written) {
        _fail(xrayWriteFailed, written.error().text);
        co_return;
    }

    // 4. Stale adapters: removed unless there are so many that removing them would hold the
    // connection up.
    auto counting = _netAdapters.getQuantityUnknowns();
    _reachedWait(ConnectWait::adapterCount);
    const int staleAdapters = co_await counting;
    if (abandoned()) {
        co_return;
    }
    if (staleAdapters < 3) {
        auto removing = _netAdapters.deleteUnknowns();
        _reachedWait(ConnectWait::adapterRemoval);
        co_await removing;
        if (abandoned()) {
            co_return;
        }
    }

    // 5. sing-box.
    if (!isProxy) {
        if (const Result<void> permitted = TunPermission::check(programPath(singBoxProgram));
            !permitted) {
            cores->end();
            _fail(singBoxStartFailed, permitted.error().text);
            co_return;
        }
        cores->singBox = std::make_unique<CoreProcess>(programPath(singBoxProgram),
                                                       coreArguments(singBoxConfigPath));
        CoreSteps steps{ConnectWait::singBoxStart, singBoxStartFailed, singBoxAssignFailed,
                        singBoxError};
        if (!co_await _startCore(cores->singBox.get(), std::move(steps), cores, sequence,
                                 abandoned)) {
            co_return;
        }
    }

    // 6. Xray.
    cores->xray =
        std::make_unique<CoreProcess>(programPath(xrayProgram), coreArguments(xrayConfigPath));
    CoreSteps steps{ConnectWait::xrayStart, xrayStartFailed, xrayAssignFailed, xrayError};
    if (!co_await _startCore(cores->xray.get(), std::move(steps), cores, sequence, abandoned)) {
        co_return;
    }

    // 7. The system proxy, in proxy mode.
    if (isProxy) {
        if (const Result<void> proxy = _dll.pointSystemProxyAt(inboundPort.value()); !proxy) {
            _dll.setSystemProxy(std::nullopt);
            cores->end();
            _fail(systemProxyFailed, proxy.error().text);
            co_return;
        }
    }

    // 8. The API channel.
    const QString apiHost = QStringLiteral("127.0.0.1");
    const auto made = _channelFactory ? _channelFactory(apiHost, apiPort.value())
                                      : _xrayApiModule.create(apiHost, apiPort.value());
    if (!made || !made.value()) {
        _shutDownChannel();
        _dll.setSystemProxy(std::nullopt);
        cores->end();
        _fail(channelCreateFailed, made ? QString() : made.error().text);
        co_return;
    }
    channel = made.value();
    _apiChannel = channel;

    // 9. Give the cores a moment to open their ports.
    Pause pause(this, _timings.pause);
    _reachedWait(ConnectWait::settlePause);
    co_await pause;
    if (abandoned()) {
        co_return;
    }

    // 10.-11.
    _changeState(ConnectionProviderState::connect);
    // A listener of the state change may have disconnected already.
    if (!self || !_isCurrent(sequence)) {
        co_return;
    }
    _monitor.start({_currentKey, _apiChannel, _tunControllerPort});
    deleteConnections(_tunControllerPort);

    // 12. A listener of the notifications above may have disconnected already.
    if (self && _isCurrent(sequence)) {
        _monitor.pinFirstLocation();
    }
}

QCoro::Task<bool> ConnectionProvider::_startCore(CoreProcess* core, CoreSteps steps,
                                                 std::shared_ptr<Cores> cores, quint64 sequence,
                                                 std::function<bool()> abandoned) {
    auto starting = core->start();
    _reachedWait(steps.wait);
    const bool started = co_await starting;
    // Before anything else: `this` may be gone.
    if (abandoned()) {
        co_return false;
    }
    if (!started) {
        cores->end();
        _fail(steps.startFailed, core->errorString());
        co_return false;
    }
    if (const Result<void> assigned = _dll.addToJob(core->processId()); !assigned) {
        cores->end();
        _fail(steps.assignFailed, assigned.error().text);
        co_return false;
    }
    _watchCore(*core, sequence, steps.errorPrefix);
    co_return true;
}

void ConnectionProvider::disconnect() {
    const quint64 sequence = ++_sequence;
    _changeState(ConnectionProviderState::disconnecting);
    _monitor.stop();
    _monitor.forget();
    _currentKey.reset();
    _shutDownChannel();
    _tunControllerPort.reset();
    _disconnectWindows(sequence, std::exchange(_cores, nullptr));
}

QCoro::Task<void> ConnectionProvider::_disconnectWindows(quint64 sequence,
                                                         std::shared_ptr<Cores> cores) {
    const InFlight counted(_inFlight);
    QPointer<ConnectionProvider> self(this);
    QString error;
    if (const DllResult stopped = _dll.stopSingBox(); !stopped) {
        error = stopped.error().text;
    } else if (const DllResult cleared = _dll.setSystemProxy(std::nullopt); !cleared) {
        error = cleared.error().text;
    } else {
        _netAdapters.deleteUnknowns();
    }
    if (!error.isEmpty()) {
        _errorMessage = stoppingFailed + error;
        qCDebug(talvoConnection).noquote() << *_errorMessage;
        Q_EMIT changed();
    }
    co_await Pause(this, _timings.pause);
    // Whatever the helper library did, no core of the ended connection outlives it. Not before
    // the pause: StopSingBox gives the cores a grace to end by themselves, and sing-box takes
    // its TUN routes down then, which a kill leaves in place.
    if (cores) {
        cores->end();
    }
    // A connect made meanwhile owns the state now.
    if (self && _isCurrent(sequence)) {
        _changeState(ConnectionProviderState::disconnect);
    }
}

void ConnectionProvider::changeConnectMode(ConnectMode mode) {
    if (mode == _connectMode) {
        return;
    }
    // Stored before the notification, so a listener that reads the preferences finds the new mode.
    _preferences.writeConnectMode(mode);
    _connectMode = mode;
    Q_EMIT changed();
}

void ConnectionProvider::clearError() {
    _errorMessage.reset();
}

void ConnectionProvider::dispose() {
    _monitor.dispose();
    QObject::disconnect(this, &ConnectionProvider::changed, nullptr, nullptr);
}
