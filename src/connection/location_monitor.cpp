#include "connection/location_monitor.h"

#include <algorithm>

#include <QPointer>
#include <memory>
#include "platform/http.h"

#include "connection/get_config.h"
#include "connection/location_status.h"
#include "connection/utils.h"
#include "core/preferences.h"
#include "platform/console.h"

LocationMonitor::LocationMonitor(Preferences& preferences,
                                 std::optional<QString> connectivityCheckUrl)
    : LocationMonitor(preferences, std::move(connectivityCheckUrl), Timings{}) {}

LocationMonitor::LocationMonitor(Preferences& preferences,
                                 std::optional<QString> connectivityCheckUrl, Timings timings)
    : _preferences(preferences),
      _connectivityCheckUrl(std::move(connectivityCheckUrl)),
      _checkTimeLimit(timings.checkTimeLimit) {
    _sortType = _preferences.readVlessSortType();
    _pollTimer.setInterval(timings.poll);
    QObject::connect(&_pollTimer, &QTimer::timeout, this, &LocationMonitor::_onPoll);
}

const KeyLocations& LocationMonitor::locations() const {
    static const KeyLocations none;
    if (!_key) {
        return none;
    }
    const auto found = _byKey.constFind(_key->id);
    return found == _byKey.constEnd() ? none : *found;
}

KeyLocations* LocationMonitor::_current() {
    if (!_key) {
        return nullptr;
    }
    const auto found = _byKey.find(_key->id);
    return found == _byKey.end() ? nullptr : &*found;
}

void LocationMonitor::follow(VpnKeyPtr key) {
    _byKey[key->id].follow(*key);
    _key = std::move(key);
    _isOnline = false;
}

void LocationMonitor::start(Connection connection) {
    ++_run;
    _key = std::move(connection.key);
    _channel = std::move(connection.channel);
    _tunControllerPort = connection.tunControllerPort;
    _checkConnection();
    _getCurrentVlessStatic();
    _getPings();
    _sortLocationsByType();
    if (!_disposed) {
        _pollTimer.start();
    }
}

void LocationMonitor::stop() {
    ++_run;
    _pollTimer.stop();
    _channel.reset();
    _tunControllerPort.reset();
    _isOnline = false;
}

void LocationMonitor::dispose() {
    _disposed = true;
    _pollTimer.stop();
    QObject::disconnect(this, &LocationMonitor::changed, nullptr, nullptr);
}

void LocationMonitor::clearFollowedStatus() {
    if (KeyLocations* key = _current()) {
        key->clearStatus();
    }
}

void LocationMonitor::forget() {
    if (KeyLocations* key = _current()) {
        key->active = nullptr;
        key->pinned = nullptr;
    }
    _key.reset();
}

void LocationMonitor::pinFirstLocation() {
    const KeyLocations* key = _current();
    // A server still active from an earlier connection of this key means the balancer chooses.
    if (!key || key->active) {
        return;
    }
    for (const auto& server : key->servers) {
        if (!GetConfig::isExcludedLocation(server->title)) {
            changeLocation(server);
            return;
        }
    }
    qCDebug(talvoConnection).noquote() << "test error:"
                                       << "no location without an excluded word";
}

void LocationMonitor::_onPoll() {
    _checkConnection();
    _getCurrentVlessStatic();
    _getPings();
}

QCoro::Task<void> LocationMonitor::_checkConnection() {
    if (!_channel) {
        co_return;
    }
    if (!_connectivityCheckUrl) {
        qCDebug(talvoConnection).noquote() << "ERROR _checkConnection:"
                                           << "no connectivity check address is configured";
        _isOnline = false;
        Q_EMIT changed();
        co_return;
    }
    QPointer<LocationMonitor> self(this);
    const quint64 run = _run;
    const std::shared_ptr<HttpClient> client = _checkClient;
    HttpRequest request{QUrl(*_connectivityCheckUrl)};
    // The check's own status counts, not that of a page it might redirect to.
    request.manualRedirects = true;
    BoundedHttp::Limits limits;
    limits.whole = _checkTimeLimit;
    const Result<BoundedHttp::Answer> answer = co_await client->send(request, "GET", {}, limits);
    // A connection that ended meanwhile is offline already, whatever this check found.
    if (!self || run != _run) {
        co_return;
    }
    if (!answer && answer.error().kind == ErrorKind::timeout) {
        qCDebug(talvoConnection).noquote() << "ERROR _checkConnection:"
                                           << "no answer within the time limit";
    } else if (!answer) {
        // The error's kind only: Qt's texts quote the address, a deployment value.
        qCDebug(talvoConnection).noquote() << "ERROR _checkConnection:" << answer.error().text;
    }
    _isOnline = answer && answer.value().status == 204;
    Q_EMIT changed();
}

bool LocationMonitor::everyServerUnreachable(const QList<OutboundDelay>& delays) {
    return !delays.isEmpty() &&
           std::all_of(delays.begin(), delays.end(), [](const OutboundDelay& entry) {
               return entry.delay == VlessStaticNew::unreachablePing;
           });
}

QCoro::Task<void> LocationMonitor::_getPings() {
    if (!_isConnected()) {
        if (KeyLocations* key = _current()) {
            key->pings.clear();
        }
        co_return;
    }
    QPointer<LocationMonitor> self(this);
    const std::shared_ptr<XrayApiClient> channel = _channel;
    const auto reply = co_await channel->getOutboundStatus();
    if (!self) {
        co_return;
    }
    if (!reply) {
        qCDebug(talvoConnection).noquote() << "ERROR _getPings:" << reply.error().text;
    } else if (KeyLocations* key = _current()) {
        if (const Result<void> applied = LocationStatus::applyDelays(*key, reply.value());
            !applied) {
            qCDebug(talvoConnection).noquote() << "ERROR _getPings:" << applied.error().text;
        }
        if (everyServerUnreachable(reply.value())) {
            Q_EMIT everyServerFailed();
        }
    }
    if (_sortType == VlessSortType::byPing) {
        _sortLocationsByType();
    } else {
        Q_EMIT changed();
    }
}

QCoro::Task<void> LocationMonitor::_getCurrentVlessStatic() {
    if (!_isConnected()) {
        if (KeyLocations* key = _current()) {
            key->active = nullptr;
            key->pinned = nullptr;
        }
        co_return;
    }
    QPointer<LocationMonitor> self(this);
    const std::shared_ptr<XrayApiClient> channel = _channel;
    const auto reply = co_await channel->getBalancerInfo(GetConfig::balancerTag);
    if (!self) {
        co_return;
    }
    QString error;
    if (!reply) {
        error = reply.error().text;
    } else {
        qCDebug(talvoConnection).noquote()
            << "balancerInfo:" << reply.value().principleTargetTags << reply.value().overrideTarget;
        if (KeyLocations* key = _current()) {
            if (const Result<void> applied = LocationStatus::applyBalancerInfo(*key, reply.value());
                !applied) {
                error = applied.error().text;
            }
        }
    }
    if (!error.isEmpty()) {
        qCDebug(talvoConnection).noquote() << "_getCurrentVlessStatic ERROR:" << error;
        if (KeyLocations* key = _current()) {
            key->active = nullptr;
            key->pinned = nullptr;
        }
    }
    if (_channel) {
        Q_EMIT changed();
    }
}

void LocationMonitor::changeLocation(VlessStaticPtr server) {
    if (!_isConnected()) {
        return;
    }
    // A null server becomes an empty target, and an empty override is what applyBalancerInfo reads
    // as no pinned server.
    _changeLocation(server ? server->tag : QString());
}

QCoro::Task<void> LocationMonitor::_changeLocation(QString target) {
    QPointer<LocationMonitor> self(this);
    // Held until the override has answered.
    const std::shared_ptr<XrayApiClient> channel = _channel;
    QCoro::Task<Result<void>> overriding =
        channel->overrideBalancerTarget(GetConfig::balancerTag, target);
    if (!_preferences.writeLastTag(target)) {
        qCDebug(talvoConnection).noquote() << "ERROR changeLocation:"
                                           << "the last tag could not be stored";
    }
    deleteConnections(_tunControllerPort);
    // The balancer is read once the override is in: read beside it, it could still name the
    // old target until the next poll. A failed override shows in that reading.
    co_await std::move(overriding);
    if (!self) {
        co_return;
    }
    co_await _getCurrentVlessStatic();
}

void LocationMonitor::changeSortType(VlessSortType type) {
    // Choosing the current type again neither writes the preference nor emits changed().
    if (type == _sortType) {
        return;
    }
    _sortType = type;
    _preferences.writeVlessSortType(type);
    _sortLocationsByType();
}

void LocationMonitor::_sortLocationsByType() {
    KeyLocations* key = _current();
    // Without a connection the list keeps its order. A type chosen then is already stored and
    // applies at the next sort.
    if (!_isConnected() || !key) {
        return;
    }
    LocationStatus::sortLocations(*key, _sortType);
    Q_EMIT changed();
}
