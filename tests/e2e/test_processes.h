#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QThread>
#include <csignal>
#include <optional>

// Small waits on the programs an end-to-end test starts.
namespace TestProcesses {

// Polls `probe` until it gives true or a generous deadline passes (a slow machine is not a
// fault), turning the event loop meanwhile: the fake servers of the test answer from it.
template <typename F>
bool eventually(F probe, int ms = 60000) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (probe()) {
            return true;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    return probe();
}

// A line the process prints within `ms`; none when it ends or stays silent.
inline std::optional<QByteArray> nextLine(QProcess& process, int ms) {
    QDeadlineTimer deadline(ms);
    while (!process.canReadLine()) {
        if (deadline.hasExpired() || process.state() == QProcess::NotRunning) {
            return std::nullopt;
        }
        process.waitForReadyRead(100);
    }
    return process.readLine().trimmed();
}

// Ends the process: SIGTERM, then SIGKILL after five seconds.
inline void stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning) {
        return;
    }
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished();
    }
}

// Starts a session bus of its own in `bus`, with `env`, and adds its address to `env`; gives the
// address, or none when the bus did not start.
inline std::optional<QString> startSessionBus(QProcess& bus, QProcessEnvironment& env) {
    bus.setProcessEnvironment(env);
    bus.start(QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")),
              {QStringLiteral("--session"), QStringLiteral("--nofork"),
               QStringLiteral("--print-address=1")});
    const std::optional<QByteArray> address =
        bus.waitForStarted() ? nextLine(bus, 30000) : std::nullopt;
    if (!address || address->isEmpty()) {
        return std::nullopt;
    }
    const QString text = QString::fromLatin1(*address);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), text);
    return text;
}

// Stops the program the polite way (SIGTERM, then SIGKILL after 20 s) and gives its exit code, or
// -1 when it did not end by itself normally.
inline int terminate(QProcess& app) {
    ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
    if (!app.waitForFinished(20000)) {
        app.kill();
        app.waitForFinished();
        return -1;
    }
    return app.exitStatus() == QProcess::NormalExit ? app.exitCode() : -1;
}

}  // namespace TestProcesses
