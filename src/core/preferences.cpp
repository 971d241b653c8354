#include "core/preferences.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <nlohmann/json.hpp>

#include "core/json_text.h"
#include "platform/bounded_read.h"
#include "platform/console.h"
#include "platform/safe_file.h"

using json = nlohmann::ordered_json;

QString Preferences::defaultFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/shared_preferences.json");
}

// Touches no file: loading waits for the first call that needs the values.
Preferences::Preferences(QString filePath) : _filePath(std::move(filePath)) {}

namespace {

// Fixed-width fields from year down to millisecond, in UTC, make names sort by text in time order,
// which damagedCopies relies on.
QString stamp() {
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmsszzz'Z'"));
}

// A name beside `base` that nothing has taken yet, whatever its type.
QString freshPath(const QString& base) {
    QString candidate = base;
    // QFileInfo::exists follows a link and gives false when its target is gone, so the link itself
    // is tested too. Names are tried as base, base-2, base-3 and so on.
    for (int n = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n) {
        candidate = base + QStringLiteral("-%1").arg(n);
    }
    return candidate;
}

}  // namespace

Result<void> Preferences::open() {
    if (_opened) {
        return _opening();
    }
    _opened = true;
    switch (_load()) {
        case Load::read:
            break;
        case Load::damaged:
            _values.clear();
            _unreadable = json::object();
            if (_keepDamagedFile()) {
                qCInfo(talvoCore).noquote()
                    << "Preferences file is damaged; it is kept aside and the store starts empty";
            } else {
                // Without a copy, replacing the file would lose whatever it still holds.
                _writable = false;
                _openError = QStringLiteral(
                    "the preferences file is damaged and could not be kept aside; it is left as "
                    "it is and nothing is written");
                qCInfo(talvoCore).noquote() << "Preferences:" << _openError;
            }
            break;
        case Load::refused:
            _values.clear();
            _unreadable = json::object();
            _writable = false;
            qCInfo(talvoCore).noquote()
                << "Preferences: the file is not read and nothing is written:" << _openError;
            break;
    }
    return _opening();
}

Result<void> Preferences::_opening() const {
    if (!_writable) {
        return failure(_openError);
    }
    return {};
}

QStringList Preferences::damagedCopies() const {
    const QFileInfo info(_filePath);
    // Only regular files: a folder or anything else of that name is never ours to remove.
    const QFileInfoList entries =
        QDir(info.absolutePath())
            .entryInfoList({info.fileName() + QStringLiteral(".damaged*")},
                           QDir::Files | QDir::Hidden, QDir::Name);
    QStringList paths;
    // The listing is sorted by name, oldest stamp first, so walking it backwards gives the newest
    // first.
    for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
        // QDir::Files also lists links that point to files, so they are dropped here.
        if (!it->isSymLink()) {
            paths.append(it->absoluteFilePath());
        }
    }
    return paths;
}

bool Preferences::_keepDamagedFile() {
    // The rename both saves the old contents and frees the original name for the next write. If it
    // fails, the damaged file is still in place and open forbids writing.
    const QString copy = freshPath(_filePath + QStringLiteral(".damaged-") + stamp());
    if (!QFile::rename(_filePath, copy)) {
        return false;
    }
    const QStringList copies = damagedCopies();
    // The copy just made is already in this list. With six copies and a limit of five, only index
    // 5, the oldest, is removed; a failed removal does not change the result.
    for (qsizetype i = damagedCopiesKept; i < copies.size(); ++i) {
        QFile::remove(copies[i]);
    }
    return true;
}

Preferences::Load Preferences::_load() {
    _values.clear();
    _unreadable = json::object();
    const Result<QByteArray> file = BoundedRead::regularFile(_filePath, fileLimit);
    if (!file && file.error().kind == ErrorKind::missing) {
        return Load::read;
    }
    if (!file) {
        _openError = file.error().text;
        return Load::refused;
    }
    const QByteArray& bytes = file.value();
    if (bytes.isEmpty()) {
        // Nothing in it to recover, so no damaged copy: one would push a copy that holds keys
        // out of the few that are kept.
        return Load::read;
    }
    const json doc = json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        return Load::damaged;
    }
    for (const auto& [key, value] : doc.items()) {
        if (value.is_string()) {
            // The parser has checked the text is valid UTF-8.
            _values.insert(
                QString::fromStdString(key),
                Text{{QByteArray::fromStdString(value.get_ref<const std::string&>())}, {}});
        } else {
            _unreadable[key] = value;
        }
    }
    return Load::read;
}

bool Preferences::_save() {
    if (!_writable) {
        return false;
    }
    // The document nlohmann would write for the members that are not texts followed by the
    // texts, written here piece by piece: the key list alone is megabytes of text to escape, so
    // each text keeps its escaped pieces until it changes and they go to the file as they are.
    std::string head = "{";
    for (const auto& [name, value] : _unreadable.items()) {
        if (head.size() > 1) {
            head += ',';
        }
        JsonText::append(head, name);
        head += ':';
        head += value.dump();
    }
    // The file holds the keys' secrets: a new one is the user's alone.
    SafeFile file(_filePath, {.replaceLink = false, .ownerOnly = true});
    if (!file.open()) {
        qCInfo(talvoCore).noquote() << "Preferences write error:" << file.errorString();
        return false;
    }
    // A failed write fails the commit, and the old file stays.
    file.write(head.data(), static_cast<qint64>(head.size()));
    bool first = head.size() == 1;
    // Sorted keys keep the file stable between writes, which makes it easy to compare.
    QStringList keys = _values.keys();
    keys.sort();
    for (const QString& key : keys) {
        std::string name = first ? "" : ",";
        first = false;
        JsonText::append(name, key.toStdString());
        name += ':';
        file.write(name.data(), static_cast<qint64>(name.size()));
        Text& value = _values[key];
        if (value.quoted.isEmpty()) {
            QByteArray quoted = "\"";
            for (const QByteArray& piece : std::as_const(value.utf8)) {
                JsonText::appendEscaped(quoted,
                                        std::string_view(piece.constData(), size_t(piece.size())));
            }
            quoted.append('"');
            value.quoted = QByteArrayList{quoted};
        }
        for (const QByteArray& piece : std::as_const(value.quoted)) {
            file.write(piece);
        }
    }
    file.write("}", 1);
    if (!file.commit()) {
        qCInfo(talvoCore).noquote() << "Preferences write error:" << file.errorString();
        return false;
    }
    return true;
}

std::optional<QString> Preferences::value(const QString& key) {
    const std::optional<QByteArray> utf8 = utf8Value(key);
    if (!utf8) {
        return std::nullopt;
    }
    return QString::fromUtf8(*utf8);
}

std::optional<QByteArray> Preferences::utf8Value(const QString& key) {
    // A file that cannot be read reads as empty.
    (void)open();
    auto it = _values.constFind(key);
    if (it == _values.constEnd()) {
        return std::nullopt;
    }
    return it->utf8.size() == 1 ? it->utf8.front() : it->utf8.join();
}

bool Preferences::setValue(const QString& key, const QString& value) {
    return setUtf8Value(key, {value.toUtf8()});
}

bool Preferences::setUtf8Value(const QString& key, QByteArrayList utf8, QByteArrayList quoted) {
    if (!open()) {
        return false;
    }
    // A member we cannot read is about to be replaced: keep it under a name of its own.
    const std::string name = key.toStdString();
    if (_unreadable.contains(name)) {
        _unreadable[(key + QStringLiteral(".kept-") + stamp()).toStdString()] = _unreadable[name];
        // _save writes both maps into one object, so a name left in both would appear there twice.
        _unreadable.erase(name);
    }
    // Memory changes before the disk does: when the save fails the caller gets false, yet the new
    // text is what reads return for the rest of the run.
    _values.insert(key, Text{std::move(utf8), std::move(quoted)});
    return _save();
}

bool Preferences::remove(const QString& key) {
    if (!open()) {
        return false;
    }
    // No text under this key means nothing to write, which counts as success. A non-text member of
    // that name stays.
    if (!_values.remove(key)) {
        return true;
    }
    return _save();
}

std::optional<QString> Preferences::keepAside(const QString& key) {
    if (!open()) {
        return std::nullopt;
    }
    const std::string name = key.toStdString();
    const QString aside = key + QStringLiteral(".kept-") + stamp();
    // The copy goes into the same map as its source, so it is written back in the same form, and
    // the original stays under its own name.
    if (_unreadable.contains(name)) {
        _unreadable[aside.toStdString()] = _unreadable[name];
    } else if (_values.contains(key)) {
        _values.insert(aside, _values.value(key));
    } else {
        return std::nullopt;
    }
    // Without a finished write the copy exists only in memory, so no name is given and the caller
    // must not count on it.
    if (!_save()) {
        return std::nullopt;
    }
    return aside;
}

VlessSortType Preferences::readVlessSortType() {
    // A missing or unknown text falls back to byPing. The text compared here has to match what
    // toName gives for byAlphabet, or the choice would not survive a restart.
    return value(keyVlessSortingType) == QStringLiteral("byAlphabet") ? VlessSortType::byAlphabet
                                                                      : VlessSortType::byPing;
}

bool Preferences::writeVlessSortType(VlessSortType type) {
    return setValue(keyVlessSortingType, toName(type));
}

ConnectMode Preferences::readConnectMode() {
    // Here vpn is the fallback for a missing or unknown text.
    return value(keyConnectingMode) == QStringLiteral("proxy") ? ConnectMode::proxy
                                                               : ConnectMode::vpn;
}

bool Preferences::writeConnectMode(ConnectMode mode) {
    return setValue(keyConnectingMode, toName(mode));
}

bool Preferences::writeLastTag(const QString& tag) {
    return setValue(keyLastTag, tag);
}

bool Preferences::readIsReceiveBetaVersion() {
    // Only the exact text "true" turns this on; a missing value, "True" or "1" reads as false.
    return value(keyIsReceiveBetaVersion) == QStringLiteral("true");
}

bool Preferences::writeIsReceiveBetaVersion(bool v) {
    return setValue(keyIsReceiveBetaVersion, v ? QStringLiteral("true") : QStringLiteral("false"));
}

std::optional<QString> Preferences::readLocale() {
    return value(keyLocale);
}

bool Preferences::writeLocale(const QString& name) {
    return setValue(keyLocale, name);
}

std::optional<QStringList> Preferences::readSnis() {
    const auto text = value(keySnis);
    if (!text) {
        // Never stored gives an empty list, while none is kept for a text that cannot be
        // understood, so callers can tell the two apart.
        return QStringList{};
    }
    const QByteArray bytes = text->toUtf8();
    const json doc = json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_array()) {
        return std::nullopt;
    }
    QStringList out;
    for (const auto& item : doc) {
        // One item of another type rejects the whole list instead of being skipped: ["a",1] gives
        // none, not a list with just "a".
        if (!item.is_string()) {
            return std::nullopt;
        }
        out.append(QString::fromStdString(item.get<std::string>()));
    }
    return out;
}

bool Preferences::writeSnis(const QStringList& snis) {
    json arr = json::array();
    for (const QString& s : snis) {
        arr.push_back(s.toStdString());
    }
    // The array is stored as a text holding JSON, so ["a"] stands in the file as "[\"a\"]".
    // Written as a real array it would load into _unreadable, where value does not look.
    return setValue(keySnis, QString::fromStdString(arr.dump()));
}
