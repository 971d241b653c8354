#pragma once

#include <qcoro/qcorotask.h>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <memory>
#include <optional>

#include "connection/key_locations.h"
#include "connection/xray_api_client.h"
#include "core/connection_enums.h"
#include "platform/http.h"
#include "platform/http_client.h"

class ConnectionProvider;
class Preferences;

// The part of the connection that watches it once it is up: the 10-second poll (connectivity
// check, the balancer's choice, the pings), the order of the location list and the pinning of
// a server. It owns what the connection knows about each key's servers (KeyLocations) and
// keeps it per key for the whole run, so a key connected again starts from what was measured
// before. Owned by the ConnectionProvider, whose state it reads.
class LocationMonitor : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds pollInterval{10000};
    static constexpr std::chrono::milliseconds connectivityCheckTimeLimit{5000};

    LocationMonitor(const ConnectionProvider& connection, Preferences& preferences,
                    std::optional<QString> connectivityCheckUrl);

    bool isOnline() const { return _isOnline; }
    VlessSortType sortType() const { return _sortType; }
    const QTimer& pollTimer() const { return _pollTimer; }
    // Those of the connection's current key; empty while it has none.
    const KeyLocations& locations() const;

    // The connection starts with `key`: its servers are taken over, the online mark drops.
    void follow(const VpnKeyNew& key);
    // The connection is up: one reading of everything, then the list in its order.
    void readAll();
    // Pins the first server, in the shown order, whose title has no excluded word, unless a
    // server is still active from an earlier connection of the key.
    void pinFirstLocation();
    // The connection of `key` ended: no server is active or pinned any more.
    void forgetServers(const VpnKeyNew& key);

    // See ConnectionProvider::changeLocation and changeSortType.
    void changeLocation(VlessStaticPtr server);
    void changeSortType(VlessSortType type);

    void stop() { _pollTimer.stop(); }

    void setTimingsForTests(std::chrono::milliseconds poll, std::chrono::milliseconds checkLimit);
    void setLocationsForTests(const QString& keyId, KeyLocations locations) {
        _byKey.insert(keyId, std::move(locations));
    }

    // Whether a poll's delays say that no server of the key could be reached.
    static bool everyServerUnreachable(const QList<OutboundDelay>& delays);

Q_SIGNALS:
    void changed();
    // A poll found every server of the key unreachable.
    void everyServerFailed();

private:
    bool _isConnected() const;
    KeyLocations* _current();
    void _onPoll();
    QCoro::Task<void> _checkConnection();
    QCoro::Task<void> _getPings();
    QCoro::Task<void> _getCurrentVlessStatic();
    QCoro::Task<void> _changeLocation(QString target);
    void _sortLocationsByType();

    const ConnectionProvider& _connection;
    Preferences& _preferences;
    std::optional<QString> _connectivityCheckUrl;
    std::chrono::milliseconds _checkTimeLimit = connectivityCheckTimeLimit;
    QTimer _pollTimer;
    // One for the whole run: a client of its own per check would start and end a network thread
    // and open a new connection every ten seconds, most of what a poll cost. Shared with the
    // check under way, which keeps it (and so its reply) while it waits.
    std::shared_ptr<HttpClient> _checkClient = Http::client(HttpClientOptions{.direct = true});
    bool _isOnline = false;
    VlessSortType _sortType = VlessSortType::byPing;
    // By key id.
    QHash<QString, KeyLocations> _byKey;
};
