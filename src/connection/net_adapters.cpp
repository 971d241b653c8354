#include "connection/net_adapters.h"

#include <QProcess>
#include <QTimer>
#include <coroutine>
#include <memory>

#include "core/log.h"
#include "platform/delete_later.h"
#include "platform/power_shell.h"
#include "platform/process_start_decided.h"
#include "platform/signal_wait.h"

// The two filters differ by one space before the closing brace; both are kept as they are.
const QString NetAdapters::quantityCommand = QStringLiteral(
    "(Get-PnpDevice | Where-Object { $_.Name -match \"sing-tun Tunnel\" -and $_.Status -eq "
    "\"Unknown\"}).Count");
const QString NetAdapters::deleteCommand = QStringLiteral(
    "foreach ($dev in (Get-PnpDevice | Where-Object { $_.Name -match \"sing-tun Tunnel\" -and "
    "$_.Status -eq \"Unknown\" })) { Start-Process pnputil -ArgumentList \"/remove-device\", "
    "\"$($dev.InstanceId)\" -NoNewWindow -Wait}");

namespace {
// A braced list inside a co_await expression does not compile with g++ 12 ("array used as
// initializer"), so the argument list is built by a function.
void logLine(const char* text, const QString& detail = QString()) {
    Log::log(QString::fromUtf8(text) + detail);
}
QStringList onlyArgument(const QString& command) {
    return QStringList(1, command);
}

QCoro::Task<bool> startProcess(QProcess* process, QString program, QStringList arguments) {
    process->start(program, arguments);
    co_await ProcessStartDecided(process);
    co_return process->error() != QProcess::FailedToStart;
}

// True once the process has ended; false when `limit` (negative: none) passed first.
QCoro::Task<bool> waitForEnd(QProcess* process, std::chrono::milliseconds limit) {
    if (process->state() == QProcess::NotRunning) {
        co_return true;
    }
    co_await SignalWait(process, process, &QProcess::finished, limit);
    co_return process->state() == QProcess::NotRunning;
}

using ProcessPtr = DeleteLaterPtr<QProcess>;
}  // namespace

NetAdapters::NetAdapters(std::optional<QString> program, std::chrono::milliseconds countLimit)
    : _program(std::move(program)), _quantityTimeLimit(countLimit) {}

NetAdapters::NetAdapters() : NetAdapters(PowerShell::program()) {}

QCoro::Task<int> NetAdapters::getQuantityUnknowns() {
    if (!_program) {
        co_return 0;
    }
    // Copied before the first suspension: the caller does not wait for this object.
    const QString program = *_program;
    const auto limit = _quantityTimeLimit;

    ProcessPtr process(new QProcess);
    if (!co_await startProcess(process.get(), program, onlyArgument(quantityCommand))) {
        logLine("Received quantity unknown adapters error: ", process->errorString());
        co_return 0;
    }
    if (!co_await waitForEnd(process.get(), limit)) {
        logLine("It takes too long to get the number of unknown adapters!");
        // Left to finish by itself: deleting it now would kill it.
        QProcess* running = process.release();
        QObject::connect(running, &QProcess::finished, running, &QObject::deleteLater);
        co_return 0;
    }
    bool parsed = false;
    const int count =
        QString::fromUtf8(process->readAllStandardOutput()).trimmed().toInt(&parsed, 10);
    if (parsed) {
        co_return count;
    }
    logLine("Received quantity unknown adapters process error: ",
            QString::fromUtf8(process->readAllStandardError()));
    co_return 0;
}

QCoro::Task<void> NetAdapters::deleteUnknowns() {
    if (!_program) {
        co_return;
    }
    const QString program = *_program;
    ProcessPtr process(new QProcess);
    if (!co_await startProcess(process.get(), program, onlyArgument(deleteCommand))) {
        logLine("Delete unknown adapters error: ", process->errorString());
        co_return;
    }
    co_await waitForEnd(process.get(), std::chrono::milliseconds{-1});
}
