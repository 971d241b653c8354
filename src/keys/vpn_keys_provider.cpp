#include "keys/vpn_keys_provider.h"

#include <QPointer>
#include <nlohmann/json.hpp>

#include "core/json_text.h"
#include "core/preferences.h"
#include "keys/vpn_key.h"
#include "platform/console.h"

using json = nlohmann::ordered_json;

VpnKeysProvider::VpnKeysProvider(Preferences& preferences, VpnKeyImport import, QObject* parent,
                                 Reading reading)
    : QObject(parent), _preferences(preferences), _import(std::move(import)) {
    if (reading == Reading::nextTurn) {
        startReading();
    }
}

void VpnKeysProvider::startReading() {
    if (_readingStarted) {
        return;
    }
    _readingStarted = true;
    QMetaObject::invokeMethod(
        this, [this] { _readVpnKeysFromStorage(); }, Qt::QueuedConnection);
}

QCoro::Task<void> VpnKeysProvider::_readVpnKeysFromStorage() {
    const QPointer<VpnKeysProvider> self(this);
    // A file that cannot be read leaves the store empty and refusing writes, which each write
    // reports; the list reads as empty meanwhile.
    (void)_preferences.open();

    LegacyConversion legacyResult;
    const std::optional<QString> legacy = _preferences.value(Preferences::keyVpnKeysLegacy);
    if (legacy) {
        _isMigrating = true;
        Q_EMIT changed();
        legacyResult = co_await _convertLegacy(*legacy);
        if (!self) {
            co_return;
        }
    }
    _vpnKeys.append(legacyResult.keys);

    // Entries that do not read are dropped one by one; a value that is not an array at all
    // reads as no keys. Either way what was stored is kept aside before the first write
    // replaces it, so nothing the user stored is lost to a newer or damaged form.
    if (const auto stored = _preferences.utf8Value(Preferences::keyVpnKeysNew)) {
        const QByteArray& bytes = *stored;
        const json list = json::parse(bytes.begin(), bytes.end(), nullptr, false);
        if (!list.is_discarded() && list.is_array()) {
            for (const auto& element : list) {
                auto key = VpnKeyNew::fromJson(element);
                if (key && VpnKeyNew::readsBackEqual(element)) {
                    // What toJson would give is what was read: its dump is the key's stored
                    // form, without building the key's JSON again, for this check or the first
                    // write.
                    _storedForms.insert(key.get(), _storedFormOf(element.dump()));
                } else if (!key || key->toJson() != element) {
                    _keepStoredBeforeWrite = true;
                }
                if (key) {
                    _vpnKeys.append(std::move(key));
                }
            }
        } else {
            _keepStoredBeforeWrite = true;
        }
    }

    if (legacy) {
        // The legacy value goes only once what it held is safely stored elsewhere: the keys in
        // the new form, the elements that gave none under a key of their own. A failed write
        // converts them again on the next start instead of losing them.
        const bool kept = _keepUnconverted(legacyResult.unconverted);
        const bool saved = legacyResult.keys.isEmpty() || _saveVpnKeysToStorage();
        if (kept && saved) {
            _preferences.remove(Preferences::keyVpnKeysLegacy);
        }
        _isMigrating = false;
    }
    _isLoaded = true;
    Q_EMIT changed();
}

QCoro::Task<VpnKeysProvider::LegacyConversion> VpnKeysProvider::_convertLegacy(QString legacyText) {
    // Copied so the conversion never reaches into this object while it waits.
    const VpnKeyImport import = _import;
    LegacyConversion result;
    const QByteArray bytes = legacyText.toUtf8();
    const json list = json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (list.is_discarded() || !list.is_array()) {
        result.unconverted.push_back(legacyText.toStdString());
        co_return result;
    }
    for (const auto& element : list) {
        const std::optional<VpnKey> old = VpnKey::fromJson(element);
        if (!old) {
            result.unconverted.push_back(element);
            continue;
        }
        std::shared_ptr<VpnKeyNew> key = co_await import.extractFrom(old->access);
        if (!key && old->base64) {
            key = co_await import.extractFrom(*old->base64);
        }
        if (key) {
            key->title = old->title;
            result.keys.append(std::move(key));
        } else {
            // Its subscription server may just be down today.
            result.unconverted.push_back(element);
        }
    }
    co_return result;
}

bool VpnKeysProvider::_keepUnconverted(const json& unconverted) {
    if (unconverted.empty()) {
        return true;
    }
    // Added to what an earlier conversion kept, if anything.
    json kept = json::array();
    if (const auto earlier = _preferences.value(Preferences::keyVpnKeysUnconverted)) {
        const QByteArray bytes = earlier->toUtf8();
        kept = json::parse(bytes.begin(), bytes.end(), nullptr, false);
        if (kept.is_discarded() || !kept.is_array()) {
            kept = json::array({earlier->toStdString()});
        }
    }
    for (const auto& element : unconverted) {
        kept.push_back(element);
    }
    qCInfo(talvoKeys).noquote() << "Legacy keys:" << unconverted.size()
                                << "could not be converted now; they are kept under the preference"
                                << Preferences::keyVpnKeysUnconverted;
    return _preferences.setValue(Preferences::keyVpnKeysUnconverted,
                                 QString::fromStdString(kept.dump()));
}

const VpnKeysProvider::StoredForm& VpnKeysProvider::_storedForm(const VpnKeyPtr& key) const {
    auto stored = _storedForms.find(key.get());
    if (stored == _storedForms.end()) {
        stored = _storedForms.insert(key.get(), _storedFormOf(key->toJson().dump()));
    }
    return *stored;
}

VpnKeysProvider::StoredForm VpnKeysProvider::_storedFormOf(const std::string& dump) {
    StoredForm form;
    form.json = QByteArray::fromStdString(dump);
    JsonText::appendEscaped(form.escaped, dump);
    return form;
}

QByteArrayList VpnKeysProvider::_storedPieces(QByteArrayList* quoted) const {
    // The compact dump of the array is the dumps of its elements between brackets and commas,
    // and its escape theirs, since brackets and commas need none.
    static const QByteArray open = QByteArrayLiteral("[");
    static const QByteArray quotedOpen = QByteArrayLiteral("\"[");
    static const QByteArray comma = QByteArrayLiteral(",");
    static const QByteArray close = QByteArrayLiteral("]");
    static const QByteArray quotedClose = QByteArrayLiteral("]\"");
    QByteArrayList text;
    text.reserve(2 * _vpnKeys.size() + 1);
    text.append(open);
    if (quoted) {
        quoted->clear();
        quoted->reserve(2 * _vpnKeys.size() + 1);
        quoted->append(quotedOpen);
    }
    for (qsizetype i = 0; i < _vpnKeys.size(); ++i) {
        const StoredForm& form = _storedForm(_vpnKeys[i]);
        if (i > 0) {
            text.append(comma);
        }
        text.append(form.json);
        if (quoted) {
            if (i > 0) {
                quoted->append(comma);
            }
            quoted->append(form.escaped);
        }
    }
    text.append(close);
    if (quoted) {
        quoted->append(quotedClose);
    }
    return text;
}

QString VpnKeysProvider::storedText() const {
    return QString::fromUtf8(_storedPieces(nullptr).join());
}

bool VpnKeysProvider::_saveVpnKeysToStorage() {
    if (_keepStoredBeforeWrite) {
        // Without the copy the write would destroy what could not be read: do not write.
        if (!_preferences.keepAside(Preferences::keyVpnKeysNew)) {
            return false;
        }
        qCInfo(talvoKeys).noquote()
            << "Stored keys held entries that could not be read; the stored list"
            << "is kept aside in the preferences before it is replaced";
        _keepStoredBeforeWrite = false;
    }
    QByteArrayList quoted;
    QByteArrayList text = _storedPieces(&quoted);
    return _preferences.setUtf8Value(Preferences::keyVpnKeysNew, std::move(text),
                                     std::move(quoted));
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
    _storedForms.remove(key.get());
    _vpnKeys.append(std::move(key));
    Q_EMIT changed();
    return _saveVpnKeysToStorage();
}

bool VpnKeysProvider::changeKey(VpnKeyPtr key) {
    const qsizetype index = key ? _indexOf(key->id) : -1;
    if (index < 0) {
        return false;
    }
    return _replaceEntry(index, std::move(key));
}

bool VpnKeysProvider::_replaceEntry(qsizetype index, VpnKeyPtr key) {
    _storedForms.remove(_vpnKeys[index].get());
    _storedForms.remove(key.get());
    _vpnKeys[index] = std::move(key);
    Q_EMIT changed();
    return _saveVpnKeysToStorage();
}

bool VpnKeysProvider::deleteKey(const VpnKeyNew& key) {
    const qsizetype index = _indexOf(key.id);
    if (index < 0) {
        return false;
    }
    _storedForms.remove(_vpnKeys[index].get());
    _vpnKeys.removeAt(index);
    Q_EMIT changed();
    return _saveVpnKeysToStorage();
}

VpnKeyPtr VpnKeysProvider::keyWithId(const QString& id) const {
    const qsizetype index = _indexOf(id);
    return index < 0 ? nullptr : _vpnKeys[index];
}

bool VpnKeysProvider::changeSni(const VpnKeyPtr& key, const QString& sni) {
    const qsizetype index = key ? _indexOf(key->id) : -1;
    if (index < 0) {
        return false;
    }
    auto record = std::make_shared<VpnKeyNew>(*_vpnKeys[index]);
    record->overrideSni = sni;
    return _replaceEntry(index, std::move(record));
}

bool VpnKeysProvider::replaceServers(const VpnKeyPtr& key, QList<VlessStaticPtr> servers) {
    const qsizetype index = key ? _indexOf(key->id) : -1;
    if (index < 0 || _vpnKeys[index]->subscriptionLink != key->subscriptionLink) {
        return false;
    }
    auto record = std::make_shared<VpnKeyNew>(*_vpnKeys[index]);
    record->vlessStatics = std::move(servers);
    return _replaceEntry(index, std::move(record));
}
