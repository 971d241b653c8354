#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

#include "core/connection_enums.h"

// The key-value store of everything the program remembers between runs, kept as one JSON
// object of texts in "shared_preferences.json" in the per-user application-support folder.
//
// The whole file is read once and written back on every change. Writes are atomic (a new file
// replaces the old one), and a file that cannot be parsed is moved aside to
// "shared_preferences.json.damaged" instead of being deleted, so stored keys can be recovered.
class Preferences {
public:
    static inline const QString keyVpnKeysNew = QStringLiteral("vpn-keys-new");
    static inline const QString keyVpnKeysLegacy = QStringLiteral("Vpn-keys");
    static inline const QString keyVlessSortingType = QStringLiteral("Vless-sorting-type");
    static inline const QString keyConnectingMode = QStringLiteral("Connecting-mode");
    static inline const QString keyLastTag = QStringLiteral("lastTag");
    static inline const QString keyIsReceiveBetaVersion = QStringLiteral("isReceiveBetaVersion");
    static inline const QString keyLocale = QStringLiteral("talvo-locale");
    static inline const QString keySnis = QStringLiteral("snis");

    // The store's file in the per-user application-support folder.
    static QString defaultFilePath();

    explicit Preferences(QString filePath = defaultFilePath());

    QString filePath() const { return _filePath; }

    // Reads the file on first use. A damaged file is moved aside and the store starts empty.
    // Gives false only when even the empty store cannot be used (no folder for it).
    bool open();

    // Raw access, used by the key store.
    std::optional<QString> value(const QString& key);
    bool setValue(const QString& key, const QString& value);
    bool remove(const QString& key);

    VlessSortType readVlessSortType();
    bool writeVlessSortType(VlessSortType type);
    ConnectMode readConnectMode();
    bool writeConnectMode(ConnectMode mode);
    bool writeLastTag(const QString& tag);
    bool readIsReceiveBetaVersion();
    bool writeIsReceiveBetaVersion(bool value);
    std::optional<QString> readLocale();
    bool writeLocale(const QString& name);
    // None when the stored text is not a JSON array of strings.
    std::optional<QStringList> readSnis();
    bool writeSnis(const QStringList& snis);

    // The path the damaged copy of the file is kept at.
    QString damagedCopyPath() const { return _filePath + QStringLiteral(".damaged"); }

private:
    bool _load();
    bool _save();

    QString _filePath;
    bool _opened = false;
    QHash<QString, QString> _values;
};
