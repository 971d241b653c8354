#include "core/log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "platform/console.h"

std::optional<QString> Log::_file;

std::optional<QString> Log::file() {
    return _file;
}

void Log::resetForTests() {
    _file.reset();
}

QByteArray Log::formatLine(std::chrono::system_clock::time_point when, const QString& message) {
    using namespace std::chrono;
    // Qt's date time stops at milliseconds; the microseconds the line shows when they are not
    // zero come from the time point itself. floor keeps the rest positive before 1970.
    const auto millis = floor<milliseconds>(when);
    const auto restMicros = duration_cast<microseconds>(when - millis).count();
    QString stamp = QDateTime::fromMSecsSinceEpoch(millis.time_since_epoch().count())
                        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    if (restMicros != 0) {
        stamp += QStringLiteral("%1").arg(restMicros, 3, 10, QLatin1Char('0'));
    }
    QByteArray line("Date: ");
    line += stamp.toLatin1();
    line += " Message: ";
    line += message.toUtf8();
    line += ".\r\n";
    return line;
}

void Log::initFile() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty()) {
        qCInfo(talvoCore).noquote() << "LOG init file error: no documents folder";
        return;
    }
    if (!_file) {
        _file = documents + QStringLiteral("/talvovpn.log");
    }
    const QString path = *_file;
    const QFileInfo info(path);
    if (info.exists() && info.size() > maxSizeBytes) {
        qCInfo(talvoCore).noquote() << "Delete log file";
        if (!QFile::remove(path)) {
            qCInfo(talvoCore).noquote() << "LOG init file error: cannot delete the oversized file";
            return;
        }
    }
    QDir().mkpath(documents);
    QFile f(path);
    if (!f.open(QIODevice::Append)) {
        qCInfo(talvoCore).noquote() << "LOG init file error:" << f.errorString();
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
        qCInfo(talvoCore).noquote() << "LOG write error:" << f.errorString();
        return;
    }
    const qint64 before = f.size();
    const QByteArray line = formatLine(std::chrono::system_clock::now(), message);
    if (f.write(line) != line.size()) {
        qCInfo(talvoCore).noquote() << "LOG write error:" << f.errorString();
        // A full disk may take part of a line: cut it off, so the next line starts on its own.
        f.resize(before);
    }
}
