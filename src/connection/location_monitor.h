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

class Preferences;

// The part of the connection that watches it once it is up: the 10-second poll (connectivity
// check, the balancer's choice, the pings), the order of the location list and the pinning of
// a server. It owns what the connection knows about each key's servers (KeyLocations) and
// keeps it per key for the whole run, so a key connected again starts from what was measured
// before.
//
// It knows nothing of the ConnectionProvider that owns it: the provider tells it which key is
// being connected (follow), hands it what a running connection offers (start) and says when
// that ends (stop). The poll runs only between start and stop, and `changed()` comes only when
// something shown here changed. Screens that show locations read this object and listen to it.
class LocationMonitor : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds pollInterval{10000};
    static constexpr std::chrono::milliseconds connectivityCheckTimeLimit{5000};

    // What a running connection offers the monitor.
    struct Connection {
        VpnKeyPtr key;
        std::shared_ptr<XrayApiClient> channel;
        // sing-box's controller, VPN mode only.
        std::optional<int> tunControllerPort;
    };

    // The poll's period and the limit of its connectivity check.
    struct Timings {
        std::chrono::milliseconds poll = pollInterval;
        std::chrono::milliseconds checkTimeLimit = connectivityCheckTimeLimit;
    };

    LocationMonitor(Preferences& preferences, std::optional<QString> connectivityCheckUrl);
    LocationMonitor(Preferences& preferences, std::optional<QString> connectivityCheckUrl,
                    Timings timings);

    bool isOnline() const { return _isOnline; }
    VlessSortType sortType() const { return _sortType; }
    const QTimer& pollTimer() const { return _pollTimer; }
    // Those of the key being connected or connected; empty while there is none.
    const KeyLocations& locations() const;

    // A connect of `key` begins: its servers are taken over, the online mark drops, and from
    // now on `locations()` are the key's (after a failed connect too, until `forget`).
    void follow(VpnKeyPtr key);
    // The connection of the followed key is up: one reading of everything, the list in its
    // order, then the poll.
    void start(Connection connection);
    // Pins the first server, in the shown order, whose title has no excluded word, unless a
    // server is still active from an earlier connection of the key.
    void pinFirstLocation();
    // The connection is down or being replaced: the poll ends, the channel is let go and the
    // online mark drops. What is known about the key's servers stays. No notification.
    void stop();
    // The connect of the followed key failed: its pings and both servers are forgotten, as
    // nothing of them is current any more; the key stays followed. No notification.
    void clearFollowedStatus();
    // The connection was ended: no server of the key is active or pinned any more, and no key
    // is followed. No notification.
    void forget();

    // Ends the poll for good and drops the listeners; the program is ending.
    void dispose();

    // Pins `server` (a server of the connected key) as the balancer's target, or returns to the
    // balancer's own choice for none. Does nothing unless connected.
    void changeLocation(VlessStaticPtr server);
    // Stored at once; the list is re-sorted while connected.
    void changeSortType(VlessSortType type);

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
    bool _isConnected() const { return _channel && _key; }
    KeyLocations* _current();
    void _onPoll();
    QCoro::Task<void> _checkConnection();
    QCoro::Task<void> _getPings();
    QCoro::Task<void> _getCurrentVlessStatic();
    QCoro::Task<void> _changeLocation(QString target);
    void _sortLocationsByType();

    Preferences& _preferences;
    std::optional<QString> _connectivityCheckUrl;
    std::chrono::milliseconds _checkTimeLimit;
    QTimer _pollTimer;
    // One for the whole run: a client of its own per check would start and end a network thread
    // and open a new connection every ten seconds, most of what a poll cost. Shared with the
    // check under way, which keeps it (and so its reply) while it waits.
    std::shared_ptr<HttpClient> _checkClient = Http::client(HttpClientOptions{.direct = true});
    bool _isOnline = false;
    VlessSortType _sortType = VlessSortType::byPing;
    VpnKeyPtr _key;
    // Set from start to stop.
    std::shared_ptr<XrayApiClient> _channel;
    std::optional<int> _tunControllerPort;
    // Bumped by start and stop: a check answering after its run ended says nothing now.
    quint64 _run = 0;
    bool _disposed = false;
    // By key id.
    QHash<QString, KeyLocations> _byKey;
};
