#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QHash>
#include <QList>
#include <QObject>
#include <nlohmann/json.hpp>
#include <string>

#include <qcoro/qcorotask.h>

#include "keys/vpn_key_import.h"
#include "keys/vpn_key_new.h"

class Preferences;

// The user's list of access keys for the whole run: loaded from the preferences (converting
// keys an older version stored in the legacy form, once), and written back after every change.
class VpnKeysProvider : public QObject {
    Q_OBJECT
public:
    // When the stored list is read: on the next turn of the event loop, so that whoever
    // connects to changed() right after construction sees the notifications of the start, or
    // only once startReading() is called (the window reads after taking the store's lock).
    enum class Reading { nextTurn, whenStarted };
    VpnKeysProvider(Preferences& preferences, VpnKeyImport import, QObject* parent = nullptr,
                    Reading reading = Reading::nextTurn);

    // Reads the stored list on the next turn of the event loop; does nothing once asked before.
    void startReading();

    // In the order the user sees them; new keys go to the end. Change them only through the
    // operations below, so that every listener hears of it and the list is stored.
    const QList<VpnKeyPtr>& vpnKeys() const { return _vpnKeys; }
    // True while legacy keys are being converted.
    bool isMigrating() const { return _isMigrating; }
    // True once the stored list has been read (and converted); set before its notification.
    bool isLoaded() const { return _isLoaded; }
    // How the keys of this list are built from text: screens that make keys use the same.
    const VpnKeyImport& import() const { return _import; }

    // The entry with this id (the first, should two share it), or null.
    VpnKeyPtr keyWithId(const QString& id) const;

    // Each operation notifies and then writes the list. They give true when the list changed
    // and was stored; every one but addKey does nothing at all for an id not in the list.
    bool addKey(VpnKeyPtr key);
    bool changeKey(VpnKeyPtr key);
    bool deleteKey(const VpnKeyNew& key);
    // The entry with the key's id gets a new record: the entry as it is now with the new mask,
    // so that what changed since the caller took its record (new servers) is kept.
    bool changeSni(const VpnKeyPtr& key, const QString& sni);
    // The servers that `key`'s subscription link gave, in a new record of the entry with its
    // id: the entry as it is now with the new servers. Nothing at all when that key has gone
    // or has been given another link since: the servers are not the entry's.
    bool replaceServers(const VpnKeyPtr& key, QList<VlessStaticPtr> servers);

    // The stored form of the list: the JSON array of key objects, compact.
    QString storedText() const;

Q_SIGNALS:
    void changed();

private:
    struct LegacyConversion {
        QList<VpnKeyPtr> keys;
        // The elements that gave no key, as they were stored.
        nlohmann::ordered_json unconverted = nlohmann::ordered_json::array();
    };

    QCoro::Task<void> _readVpnKeysFromStorage();
    QCoro::Task<LegacyConversion> _convertLegacy(QString legacyText);
    bool _keepUnconverted(const nlohmann::ordered_json& unconverted);
    bool _saveVpnKeysToStorage();
    qsizetype _indexOf(const QString& id) const;
    // Puts a new record of the entry at `index` in its place; notifies and saves.
    bool _replaceEntry(qsizetype index, VpnKeyPtr key);

    Preferences& _preferences;
    VpnKeyImport _import;
    QList<VpnKeyPtr> _vpnKeys;
    bool _isMigrating = false;
    bool _isLoaded = false;
    bool _readingStarted = false;
    // The stored list held something this program could not read back exactly.
    bool _keepStoredBeforeWrite = false;
    // Each key's stored JSON as last written, by key, as UTF-8 and escaped as a JSON string's
    // content: every change writes the whole list into the preferences document, and writing
    // out two hundred keys' servers again for one changed key would take a tenth of a second.
    // An operation that changes a key drops its entry.
    struct StoredForm {
        QByteArray json;
        QByteArray escaped;
    };
    const StoredForm& _storedForm(const VpnKeyPtr& key) const;
    static StoredForm _storedFormOf(const std::string& dump);
    // The stored list as pieces of UTF-8, and (when asked for) as pieces of a JSON string with
    // its quotes: each key's kept forms, shared, and the punctuation between them.
    QByteArrayList _storedPieces(QByteArrayList* quoted) const;
    mutable QHash<const VpnKeyNew*, StoredForm> _storedForms;
};
