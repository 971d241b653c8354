#include "models/key_card_model.h"

#include <QTimer>
#include <memory>
#include <optional>

#include "connection/connection_provider.h"
#include "platform/console.h"
#include "platform/signal_wait.h"

namespace {

QString flagOf(const VlessStaticNew& server) {
    return server.location ? VlessLocations::flagCircle(*server.location)
                           : KeyCardModel::worldDisabled;
}

// The result of the subscription fetch, or the limit running out first, whichever comes first.
// The timer doubles as the signal both ends wait on: the fetch restarts it at zero delay when it
// is done, the limit lets it run out.
struct UpdateRace {
    QTimer signal;
    // Three states: empty while the race is open, a null key once it ended without one, and a key
    // when the fetch won. Only an empty result may be filled.
    std::optional<VpnKeyPtr> result;
};

// The arguments are taken by value because this coroutine can outlive its caller. Its share of the
// race keeps the timer alive until the fetch ends.
QCoro::Task<void> fillRace(VpnKeyImport import, QString link, std::shared_ptr<UpdateRace> race) {
    VpnKeyPtr key = co_await import.extractFrom(std::move(link));
    if (!race->result) {
        race->result = std::move(key);
        // Restarting the timer replaces the remaining limit, so the waiter wakes on the next pass
        // of the event loop instead of after the full time.
        race->signal.start(0);
    }
}

}  // namespace

KeyCardModel::KeyCardModel(VpnKeyPtr key, ConnectionProvider& connection, VpnKeysProvider& keys,
                           VpnKeyImport import, QObject* parent)
    : QObject(parent),
      _key(std::move(key)),
      _connection(connection),
      _monitor(connection.locationMonitor()),
      _keys(keys),
      _import(std::move(import)) {}

void KeyCardModel::setVpnKey(VpnKeyPtr key) {
    // Compares objects, not contents: a new object with the same id still replaces the old one,
    // which isConnected() needs because it compares pointers too.
    if (key == _key) {
        return;
    }
    _key = std::move(key);
    Q_EMIT changed();
}

ConnectionProviderState KeyCardModel::connectionState() const {
    return _connection.state();
}

bool KeyCardModel::isConnected() const {
    return _connection.state() == ConnectionProviderState::connect &&
           _connection.currentKey() == _key;
}

QString KeyCardModel::text(const LocaleCustom& locale) const {
    return text(*_key, isConnected(), _monitor.locations(), locale);
}

quint32 KeyCardModel::statusColor() const {
    return statusColor(isConnected(), _monitor.isOnline());
}

QString KeyCardModel::flagCircle() const {
    return flagCircle(*_key, isConnected(), _monitor.locations());
}

QString KeyCardModel::statusDescription() const {
    if (!isConnected()) {
        return QStringLiteral("disconnected");
    }
    return _monitor.isOnline() ? QStringLiteral("online") : QStringLiteral("offline");
}

TextKey KeyCardModel::connectLabelKey() const {
    return _connection.state() == ConnectionProviderState::disconnect ? TextKey::connect
                                                                      : TextKey::disconnect;
}

QString KeyCardModel::text(const VpnKeyNew& key, bool connected, const KeyLocations& locations,
                           const LocaleCustom& locale) {
    if (!connected) {
        return locale.text(TextKey::disconnected);
    }
    if (key.vlessStatics.size() == 1) {
        if (const VlessStaticPtr& only = key.vlessStatics.first()) {
            return only->address;
        }
        qCDebug(talvoUi).noquote() << "text error: the only server is missing";
        return unknownAddress;
    }
    if (locations.pinned) {
        return locations.pinned->address;
    }
    if (!locations.active) {
        return locale.text(TextKey::serversNotAvailable);
    }
    return locations.active->address;
}

quint32 KeyCardModel::statusColor(bool connected, bool isOnline) {
    if (!connected) {
        return idleColour;
    }
    return isOnline ? onlineColour : offlineColour;
}

QString KeyCardModel::flagCircle(const VpnKeyNew& key, bool connected,
                                 const KeyLocations& locations) {
    if (!connected) {
        return worldDisabled;
    }
    // Checked before the pinned and active servers, so a key with one server shows that server's
    // flag whatever the locations say.
    if (key.vlessStatics.size() == 1) {
        const VlessStaticPtr& only = key.vlessStatics.first();
        // A single server must say where it is; a pinned or active one may not know.
        return only && only->location ? VlessLocations::flagCircle(*only->location)
                                      : VlessLocations::notFoundFlagCircle;
    }
    if (locations.pinned) {
        return flagOf(*locations.pinned);
    }
    if (!locations.active) {
        return VlessLocations::notFoundFlagCircle;
    }
    return flagOf(*locations.active);
}

// A press during a refresh is ignored. Otherwise it connects when nothing is connected, or when
// another key is, which switches to this card's key. In any remaining state, including those
// between connect and disconnect, it disconnects.
KeyCardModel::ConnectAction KeyCardModel::connectAction() const {
    if (_isUpdating) {
        return ConnectAction::ignore;
    }
    const ConnectionProviderState state = _connection.state();
    if (state == ConnectionProviderState::disconnect ||
        (state == ConnectionProviderState::connect && _connection.currentKey() != _key)) {
        return ConnectAction::connect;
    }
    return ConnectAction::disconnect;
}

bool KeyCardModel::needsForeignWarning() const {
    return _key->subscriptionLink && !VpnKeyImport::isTalvoKey(*_key->subscriptionLink);
}

void KeyCardModel::startConnect() {
    _connection.connect(_key);
}

void KeyCardModel::startDisconnect() {
    _connection.disconnect();
}

QCoro::Task<bool> KeyCardModel::updateKey() {
    if (!_key->subscriptionLink) {
        co_return false;
    }
    QPointer<KeyCardModel> self(this);
    _isUpdating = true;
    Q_EMIT changed();
    // The replacement goes on even if the card goes away meanwhile: the key is the store's.
    const bool replaced =
        co_await _replaceServers(_key, _import, QPointer<ConnectionProvider>(&_connection),
                                 QPointer<VpnKeysProvider>(&_keys), _updateLimit);
    if (self) {
        _isUpdating = false;
        Q_EMIT changed();
    }
    co_return replaced;
}

QCoro::Task<bool> KeyCardModel::_replaceServers(VpnKeyPtr key, VpnKeyImport import,
                                                QPointer<ConnectionProvider> connection,
                                                QPointer<VpnKeysProvider> keys,
                                                std::chrono::milliseconds limit) {
    auto race = std::make_shared<UpdateRace>();
    race->signal.setSingleShot(true);
    race->signal.start(limit);
    fillRace(std::move(import), *key->subscriptionLink, race);
    if (!race->result) {
        co_await SignalWait(&race->signal, &race->signal, &QTimer::timeout);
    }
    // Whatever arrives after the limit is dropped.
    const VpnKeyPtr fresh = race->result.value_or(VpnKeyPtr());
    race->result = VpnKeyPtr();
    // Through the store, which saves the new servers in a new record of the key: a key deleted
    // meanwhile stays deleted.
    if (!fresh || !keys || !keys->replaceServers(key, fresh->vlessStatics)) {
        co_return false;
    }
    // The connection is on this key when it runs on any record of it (a new mask, or another
    // refresh, may have renewed the record since it connected). A key left as current by a
    // failed connect is connected again too.
    const VpnKeyPtr current = connection ? connection->currentKey() : nullptr;
    const VpnKeyPtr renewed = keys->keyWithId(key->id);
    if (current && renewed && current->id == renewed->id) {
        connection->connect(renewed);
    }
    co_return true;
}
