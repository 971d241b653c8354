#pragma once

// Inputs and expected documents of the connection tests, kept in the source tree.
#include <QFile>
#include <QString>
#include <nlohmann/json.hpp>

#include "keys/vpn_key_new.h"

namespace ConnectionTestFiles {

inline QString dataPath(const QString& name) {
    return QStringLiteral(TALVO_SOURCE_DIR "/tests/unit/connection/data/") + name;
}
inline QString goldenPath(const QString& name) {
    return QStringLiteral(TALVO_SOURCE_DIR "/tests/unit/connection/golden/") + name;
}

inline QByteArray read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline VpnKeyPtr key(const QString& name) {
    const QByteArray text = read(dataPath(name));
    return VpnKeyNew::fromJson(nlohmann::ordered_json::parse(text.toStdString(), nullptr, false));
}

// The expected bytes; with TALVO_UPDATE_GOLDEN=1 in the environment the file is rewritten
// from `actual` first, for reviewing a deliberate change of a document.
inline QByteArray golden(const QString& name, const QByteArray& actual) {
    if (qEnvironmentVariableIntValue("TALVO_UPDATE_GOLDEN") == 1) {
        QFile f(goldenPath(name));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            f.write(actual);
        }
    }
    return read(goldenPath(name));
}

inline const QString probeUrl = QStringLiteral("http://probe.test/generate_204");

}  // namespace ConnectionTestFiles
