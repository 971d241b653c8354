#include "core/log.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <ctime>

std::optional<QString> Log::_file;

std::optional<QString> Log::file() {
    return _file;
}

void Log::resetForTests() {
    _file.reset();
}

QByteArray Log::formatLine(std::chrono::system_clock::time_point when, const QString& message) {
    using namespace std::chrono;
    const auto sinceEpoch = duration_cast<microseconds>(when.time_since_epoch());
    auto seconds = duration_cast<std::chrono::seconds>(sinceEpoch);
    auto micros = (sinceEpoch - seconds).count();
    if (micros < 0) {  // before 1970: borrow a second so the fraction stays positive
        micros += 1000000;
        seconds -= std::chrono::seconds(1);
    }
    const std::time_t t = static_cast<std::time_t>(seconds.count());
    std::tm local{};
    localtime_r(&t, &local);

    char stamp[64];
    const int millis = static_cast<int>(micros / 1000);
    const int restMicros = static_cast<int>(micros % 1000);
    int n = std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03d",
                          local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                          local.tm_min, local.tm_sec, millis);
    if (restMicros != 0) {
        std::snprintf(stamp + n, sizeof stamp - n, "%03d", restMicros);
    }
    QByteArray line("Date: ");
    line += stamp;
    line += " Message: ";
    line += message.toUtf8();
    line += ".\r\n";
    return line;
}

void Log::initFile() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty()) {
        qInfo().noquote() << "LOG init file error: no documents folder";
        return;
    }
    if (!_file) {
        _file = documents + QStringLiteral("/talvovpn.log");
    }
    const QString path = *_file;
    const QFileInfo info(path);
    if (info.exists() && info.size() > maxSizeBytes) {
        qInfo().noquote() << "Delete log file";
        if (!QFile::remove(path)) {
            qInfo().noquote() << "LOG init file error: cannot delete the oversized file";
            return;
        }
    }
    QDir().mkpath(documents);
    QFile f(path);
    if (!f.open(QIODevice::Append)) {
        qInfo().noquote() << "LOG init file error:" << f.errorString();
    }
}

void Log::log(const QString& message) {
    if (!_file) {
        initFile();
    }
    if (!_file) {
        return;
    }
    // A line is a few dozen bytes: appending it straight away keeps lines in call order.
    QFile f(*_file);
    if (!f.open(QIODevice::Append | QIODevice::Unbuffered)) {
        qInfo().noquote() << "LOG write error:" << f.errorString();
        return;
    }
    const qint64 before = f.size();
    const QByteArray line = formatLine(std::chrono::system_clock::now(), message);
    if (f.write(line) != line.size()) {
        qInfo().noquote() << "LOG write error:" << f.errorString();
        // A full disk may take part of a line: cut it off, so the next line starts on its own.
        f.resize(before);
    }
}
