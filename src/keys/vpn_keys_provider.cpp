#include "keys/vpn_keys_provider.h"

#include <QPointer>
#include <QTimer>
#include <nlohmann/json.hpp>

#include "core/preferences.h"
#include "keys/vpn_key.h"

using json = nlohmann::ordered_json;

VpnKeysProvider::VpnKeysProvider(Preferences& preferences, VpnKeyImport import, QObject* parent)
    : QObject(parent), _preferences(preferences), _import(std::move(import)) {
    QTimer::singleShot(0, this, [this] { _readVpnKeysFromStorage(); });
}

QCoro::Task<void> VpnKeysProvider::_readVpnKeysFromStorage() {
    const QPointer<VpnKeysProvider> self(this);
    _preferences.open();

    QList<VpnKeyPtr> converted;
    const std::optional<QString> legacy = _preferences.value(Preferences::keyVpnKeysLegacy);
    if (legacy) {
        _isMigrating = true;
        Q_EMIT changed();
        converted = co_await _convertLegacy(*legacy);
        if (!self) {
            co_return;
        }
    }
    _vpnKeys.append(converted);

    // Entries that do not read are dropped one by one; a value that is not an array at all
    // reads as no keys. Either way it stays stored until the next change of the list.
    if (const auto stored = _preferences.value(Preferences::keyVpnKeysNew)) {
        const QByteArray bytes = stored->toUtf8();
        const json list = json::parse(bytes.begin(), bytes.end(), nullptr, false);
        if (!list.is_discarded() && list.is_array()) {
            for (const auto& element : list) {
                if (auto key = VpnKeyNew::fromJson(element)) {
                    _vpnKeys.append(std::move(key));
                }
            }
        }
    }

    if (legacy) {
        // The legacy value goes only once its keys are safely in the new form, so a failed
        // write converts them again on the next start instead of losing them.
        const bool saved = converted.isEmpty() || _saveVpnKeysToStorage();
        if (saved) {
            _preferences.remove(Preferences::keyVpnKeysLegacy);
        }
        _isMigrating = false;
    }
    _isLoaded = true;
    Q_EMIT changed();
}

QCoro::Task<QList<VpnKeyPtr>> VpnKeysProvider::_convertLegacy(QString legacyText) {
    // Copied so the conversion never reaches into this object while it waits.
    const VpnKeyImport import = _import;
    QList<VpnKeyPtr> keys;
    const QByteArray bytes = legacyText.toUtf8();
    const json list = json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (list.is_discarded() || !list.is_array()) {
        co_return keys;
    }
    for (const auto& element : list) {
        const std::optional<VpnKey> old = VpnKey::fromJson(element);
        if (!old) {
            continue;
        }
        VpnKeyPtr key = co_await import.extractFrom(old->access);
        if (!key && old->base64) {
            key = co_await import.extractFrom(*old->base64);
        }
        if (key) {
            key->title = old->title;
            keys.append(std::move(key));
        }
    }
    co_return keys;
}

QString VpnKeysProvider::storedText() const {
    json list = json::array();
    for (const auto& key : _vpnKeys) {
        list.push_back(key->toJson());
    }
    return QString::fromStdString(list.dump());
}

bool VpnKeysProvider::_saveVpnKeysToStorage() {
    return _preferences.setValue(Preferences::keyVpnKeysNew, storedText());
}

qsizetype VpnKeysProvider::_indexOf(const QString& id) const {
    for (qsizetype i = 0; i < _vpnKeys.size(); ++i) {
        if (_vpnKeys[i]->id == id) {
            return i;
        }
    }
    return -1;
}

bool VpnKeysProvider::addKey(VpnKeyPtr key) {
    if (!key) {
        return false;
    }
    _vpnKeys.append(std::move(key));
    Q_EMIT changed();
    return _saveVpnKeysToStorage();
}

bool VpnKeysProvider::changeKey(VpnKeyPtr key) {
    const qsizetype index = key ? _indexOf(key->id) : -1;
    if (index < 0) {
        return false;
    }
    _vpnKeys[index] = std::move(key);
    Q_EMIT changed();
    return _saveVpnKeysToStorage();
}

bool VpnKeysProvider::deleteKey(const VpnKeyNew& key) {
    const qsizetype index = _indexOf(key.id);
    if (index < 0) {
        return false;
    }
    _vpnKeys.removeAt(index);
    Q_EMIT changed();
    return _saveVpnKeysToStorage();
}

bool VpnKeysProvider::changeSni(const VpnKeyPtr& key, const QString& sni) {
    if (!key) {
        return false;
    }
    key->overrideSni = sni;
    Q_EMIT changed();
    return _saveVpnKeysToStorage();
}
