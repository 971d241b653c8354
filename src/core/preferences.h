#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QHash>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>

#include "core/connection_enums.h"
#include "platform/result.h"

// The key-value store of everything the program remembers between runs, kept as one JSON
// object of texts in "shared_preferences.json" in the per-user application-support folder.
//
// The whole file is read once and written back on every change. Writes are atomic (a new file
// replaces the old one), and a file that cannot be parsed is moved aside to a dated
// "shared_preferences.json.damaged-..." copy instead of being deleted, so stored keys can be
// recovered. Members this program cannot read (anything but a text) are written back as they
// were, so a newer or older version's data survives our writes.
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
    // Legacy key elements the one-time conversion could not turn into keys, kept for recovery.
    static inline const QString keyVpnKeysUnconverted = QStringLiteral("Vpn-keys-unconverted");

    // A larger file is not read (and never replaced): it cannot be ours.
    static constexpr qint64 fileLimit = 64 * 1024 * 1024;
    // How many damaged copies are kept; older ones go.
    static constexpr int damagedCopiesKept = 5;

    // The store's file in the per-user application-support folder.
    static QString defaultFilePath();

    explicit Preferences(QString filePath = defaultFilePath());

    QString filePath() const { return _filePath; }

    // Reads the file on first use. A damaged file is moved aside and the store starts empty.
    // Fails when the file cannot be read or kept aside (too large, not a regular file, no room
    // for the copy): the store then reads as empty and refuses every write, so the file stays as
    // it is. openError() keeps why, for as long as the store lives.
    [[nodiscard]] Result<void> open();
    QString openError() const { return _openError; }

    // Raw access, used by the key store.
    std::optional<QString> value(const QString& key);
    bool setValue(const QString& key, const QString& value);
    // The same as UTF-8, for the key list: megabytes that need not pass through UTF-16 and that
    // change a key at a time. The text is `utf8`'s pieces put together, valid UTF-8; `quoted`,
    // when given, is the same text written as a JSON string (quotes included, escaped as
    // JsonText writes it), in pieces too. Pieces are shared, not copied: a write puts them in
    // the file as they are, so a list of keys changed in one place costs its one key's escape.
    std::optional<QByteArray> utf8Value(const QString& key);
    bool setUtf8Value(const QString& key, QByteArrayList utf8,
                      QByteArrayList quoted = QByteArrayList());
    bool remove(const QString& key);
    // Copies the member as it is now (text or not) to a dated name of its own, so that a write
    // about to replace it loses nothing. Gives the name, or none when it could not be stored.
    std::optional<QString> keepAside(const QString& key);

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

    // The damaged copies kept beside the file, newest first.
    QStringList damagedCopies() const;

    // Held by the window program for its whole run: the command-line tool changes no keys
    // while it is taken, since the running program would write its own list over them.
    QString windowLockPath() const { return _filePath + QStringLiteral(".window.lock"); }
    // Taken by whoever changes the stored keys from outside the window program, from before it
    // reads the store until its write is done.
    QString changeLockPath() const { return _filePath + QStringLiteral(".lock"); }

private:
    enum class Load { read, damaged, refused };
    Load _load();
    // What open() gives once the file has been looked at.
    Result<void> _opening() const;
    bool _keepDamagedFile();
    bool _save();

    QString _filePath;
    bool _opened = false;
    bool _writable = true;
    QString _openError;
    // A text member, with its JSON string form kept from one write to the next.
    struct Text {
        QByteArrayList utf8;
        // Empty until the next write needs it.
        QByteArrayList quoted;
    };
    QHash<QString, Text> _values;
    // Members that are not texts, carried through every write untouched.
    nlohmann::ordered_json _unreadable = nlohmann::ordered_json::object();
};
