#include "core/preferences.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <nlohmann/json.hpp>

using json = nlohmann::ordered_json;

QString Preferences::defaultFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/shared_preferences.json");
}

Preferences::Preferences(QString filePath) : _filePath(std::move(filePath)) {}

bool Preferences::open() {
    if (_opened) {
        return true;
    }
    if (!_load()) {
        // Keep the damaged file for recovery (only the latest one) and start empty.
        qInfo().noquote()
            << "Preferences file is damaged; it is kept aside and the store starts empty";
        QFile::remove(damagedCopyPath());
        if (!QFile::rename(_filePath, damagedCopyPath())) {
            QFile::remove(_filePath);
        }
        _values.clear();
    }
    _opened = true;
    return true;
}

bool Preferences::_load() {
    _values.clear();
    QFile file(_filePath);
    if (!file.exists()) {
        return true;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray bytes = file.readAll();
    const json doc = json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        return false;
    }
    for (const auto& [key, value] : doc.items()) {
        if (value.is_string()) {
            _values.insert(QString::fromStdString(key),
                           QString::fromStdString(value.get<std::string>()));
        }
    }
    return true;
}

bool Preferences::_save() {
    json doc = json::object();
    // Sorted keys keep the file stable between writes, which makes it easy to compare.
    QStringList keys = _values.keys();
    keys.sort();
    for (const QString& key : keys) {
        doc[key.toStdString()] = _values.value(key).toStdString();
    }
    QDir().mkpath(QFileInfo(_filePath).absolutePath());
    QSaveFile file(_filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        qInfo().noquote() << "Preferences write error:" << file.errorString();
        return false;
    }
    const std::string text = doc.dump();
    file.write(text.data(), static_cast<qint64>(text.size()));
    if (!file.commit()) {
        qInfo().noquote() << "Preferences write error:" << file.errorString();
        return false;
    }
    return true;
}

std::optional<QString> Preferences::value(const QString& key) {
    open();
    auto it = _values.constFind(key);
    if (it == _values.constEnd()) {
        return std::nullopt;
    }
    return *it;
}

bool Preferences::setValue(const QString& key, const QString& value) {
    open();
    _values.insert(key, value);
    return _save();
}

bool Preferences::remove(const QString& key) {
    open();
    if (!_values.remove(key)) {
        return true;
    }
    return _save();
}

VlessSortType Preferences::readVlessSortType() {
    return value(keyVlessSortingType) == QStringLiteral("byAlphabet") ? VlessSortType::byAlphabet
                                                                      : VlessSortType::byPing;
}

bool Preferences::writeVlessSortType(VlessSortType type) {
    return setValue(keyVlessSortingType, toName(type));
}

ConnectMode Preferences::readConnectMode() {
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
        return QStringList{};
    }
    const QByteArray bytes = text->toUtf8();
    const json doc = json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_array()) {
        return std::nullopt;
    }
    QStringList out;
    for (const auto& item : doc) {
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
    return setValue(keySnis, QString::fromStdString(arr.dump()));
}
