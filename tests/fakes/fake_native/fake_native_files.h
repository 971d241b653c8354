#pragma once

// For tests: puts the fake helper library where Dll looks for it (lib_win/ under the working
// directory, which is the case's own folder), scripts its answers and reads its calls.
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

namespace FakeNative {

// `partial`: the variant that exports AssignToJobObject only.
inline QString install(bool partial = false) {
    const QString built = QStringLiteral(TALVO_BIN_DIR "/fakes/libtalvo_fake_native_%1.so")
                              .arg(partial ? QStringLiteral("partial") : QStringLiteral("full"));
    QDir().mkpath(QStringLiteral("lib_win"));
    const QString target =
        QDir::current().absoluteFilePath(QStringLiteral("lib_win/libtalvovpn.so"));
    QFile::remove(target);
    QFile::copy(built, target);
    return target;
}

// {"Export": "answer"} or {"Export": ["first", "second", ...]}; see fake_native.cpp.
inline void script(const nlohmann::json& answers) {
    QDir().mkpath(QStringLiteral("lib_win"));
    QFile file(QStringLiteral("lib_win/fake_native_script.json"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(QByteArray::fromStdString(answers.dump()));
    }
}

// One line per call, in order: "SetSystemProxy 13500", "StopSingBox", ...
inline QStringList calls() {
    QFile file(QStringLiteral("lib_win/fake_native_calls.log"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

}  // namespace FakeNative
