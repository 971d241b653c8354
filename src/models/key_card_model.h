#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>

#include <qcoro/qcorotask.h>

#include "connection/key_locations.h"
#include "core/connection_enums.h"
#include "core/locale_custom.h"
#include "keys/vpn_key_import.h"
#include "keys/vpn_key_new.h"
#include "keys/vpn_keys_provider.h"

class ConnectionProvider;
class LocationMonitor;

// What one key card shows and decides, without a widget: the status text, colour and flag of
// its key, what the connect button does, and the refresh of a subscription key. The card
// widget draws from it and redraws on `changed()` (its own refresh) and on the connection's.
class KeyCardModel : public QObject {
    Q_OBJECT
public:
    // A subscription that has not answered by then counts as failed.
    static constexpr std::chrono::seconds updateTimeLimit{45};

    // Opaque RGB values (a QRgb) for the status square; this layer draws nothing itself.
    static constexpr quint32 onlineColour = 0xFF2FFF82;
    static constexpr quint32 offlineColour = 0xFFFFBB00;
    static constexpr quint32 idleColour = 0xFFFF0000;
    static inline const QString worldDisabled = QStringLiteral("assets/world_disabled.png");
    static inline const QString unknownAddress = QStringLiteral("unknown address");

    // What a press on the connect button leads to.
    enum class ConnectAction { ignore, connect, disconnect };

    KeyCardModel(VpnKeyPtr key, ConnectionProvider& connection, VpnKeysProvider& keys,
                 VpnKeyImport import, QObject* parent = nullptr);

    const VpnKeyPtr& vpnKey() const { return _key; }
    // The key store put a new record of the key in place (same id, new object).
    void setVpnKey(VpnKeyPtr key);

    bool isUpdating() const { return _isUpdating; }
    // The connection is up and its current key is this card's key (the same object).
    bool isConnected() const;
    ConnectionProviderState connectionState() const;

    // The status line: an address of the connected key, or a localised state text.
    QString text(const LocaleCustom& locale) const;
    quint32 statusColor() const;
    QString flagCircle() const;
    // "online", "offline" or "disconnected", matching statusColor (for screen readers).
    QString statusDescription() const;
    // "connect" or "disconnect": the localisation key of the connect button's label.
    TextKey connectLabelKey() const;

    ConnectAction connectAction() const;
    // A subscription that is not one of the service's: warn before connecting it.
    bool needsForeignWarning() const;
    // Start, not awaited: the connection runs its sequence on its own.
    void startConnect();
    void startDisconnect();

    // Builds the key again from its subscription link (at most updateTimeLimit) and takes the
    // new servers; the connected (or last tried) key is connected again with them. True when
    // the servers were replaced. Does nothing for a key without a link.
    QCoro::Task<bool> updateKey();

    // The pure rules, for a key in a given situation. `connected` means this key is connected.
    static QString text(const VpnKeyNew& key, bool connected, const KeyLocations& locations,
                        const LocaleCustom& locale);
    static quint32 statusColor(bool connected, bool isOnline);
    static QString flagCircle(const VpnKeyNew& key, bool connected, const KeyLocations& locations);

    // Test hook: a shorter limit than updateTimeLimit.
    void setUpdateTimeLimitForTests(std::chrono::milliseconds limit) { _updateLimit = limit; }

Q_SIGNALS:
    void changed();

private:
    static QCoro::Task<bool> _replaceServers(VpnKeyPtr key, VpnKeyImport import,
                                             QPointer<ConnectionProvider> connection,
                                             QPointer<VpnKeysProvider> keys,
                                             std::chrono::milliseconds limit);

    VpnKeyPtr _key;
    ConnectionProvider& _connection;
    const LocationMonitor& _monitor;
    VpnKeysProvider& _keys;
    VpnKeyImport _import;
    bool _isUpdating = false;
    std::chrono::milliseconds _updateLimit = updateTimeLimit;
};
