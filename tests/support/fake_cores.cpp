/*
 * Copies the fake core programs into the current case's folder, reads the JSON they leave beside
 * their configuration, and searches /proc for processes still running from those copies. Copying
 * and searching both build the lib_win path from TestEnv::dir(), so they belong together only
 * within one case.
 */
#include "support/fake_cores.h"

#include <signal.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTcpServer>

#include "support/test_env.h"

namespace FakeCores {

QString fakeXrayProgram() {
    return QStringLiteral(TALVO_BIN_DIR "/fakes/fake_xray");
}
QString fakeSingBoxProgram() {
    return QStringLiteral(TALVO_BIN_DIR "/fakes/fake_sing_box");
}

void install() {
#ifdef Q_OS_WIN
    const QString suffix = QStringLiteral(".exe");
#else
    const QString suffix;
#endif
    const QString libWin = QDir(TestEnv::dir()).filePath(QStringLiteral("lib_win"));
    QDir().mkpath(libWin);
    // QFile::copy does not overwrite, so a second install() in the same case keeps the copies
    // already there.
    QFile::copy(fakeXrayProgram(), libWin + QStringLiteral("/xray") + suffix);
    QFile::copy(fakeSingBoxProgram(), libWin + QStringLiteral("/sing-box") + suffix);
}

int freeLoopbackPort() {
    QTcpServer probe;
    // Port 0 lets the system choose. The probe closes on return, so nothing reserves the port
    // afterwards.
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

std::optional<QJsonObject> started(const QString& configDir, const QString& fake) {
    QFile file(QDir(configDir).filePath(fake + QStringLiteral("_started.json")));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // Half-written JSON does not parse and also gives none, so a test can keep asking until the
    // fake is ready.
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

bool isRunning(qint64 pid) {
    // Signal 0 delivers nothing and only checks that the process can be signalled. Zero and
    // negative ids are refused first because kill() would take them as process groups.
    if (pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) != 0) {
        return false;
    }
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return false;
    }
    // "pid (name) S ...": the state follows the closing parenthesis.
    const QByteArray line = stat.readAll();
    // The name may itself hold parentheses, so the last one counts: in "12 (a) b) S 1" it is at
    // index 8 and the state at 10.
    const int close = line.lastIndexOf(')');
    return close > 0 && line.size() > close + 2 && line.at(close + 2) != 'Z';
}

QList<qint64> runningCores() {
    const QString libWin = QDir(TestEnv::dir()).filePath(QStringLiteral("lib_win"));
    // Links are resolved here because /proc/<pid>/exe also names the resolved file.
    const QStringList cores{QFileInfo(libWin + QStringLiteral("/xray")).canonicalFilePath(),
                            QFileInfo(libWin + QStringLiteral("/sing-box")).canonicalFilePath()};
    QList<qint64> pids;
    const QStringList entries =
        QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid) {
            continue;
        }
        // A process that has ended no longer has an executable to point at.
        const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
        if (!exe.isEmpty() && cores.contains(exe) && isRunning(pid)) {
            pids.append(pid);
        }
    }
    return pids;
}

}  // namespace FakeCores
