#include "connection/net_adapters.h"

#include <QCoro/QCoroProcess>
#include <QProcess>
#include <memory>

#include "core/log.h"
#include "platform/power_shell.h"

// The two filters differ by one space before the closing brace; both are kept as they are.
const QString NetAdapters::quantityCommand = QStringLiteral(
    "(Get-PnpDevice | Where-Object { $_.Name -match \"sing-tun Tunnel\" -and $_.Status -eq "
    "\"Unknown\"}).Count");
const QString NetAdapters::deleteCommand = QStringLiteral(
    "foreach ($dev in (Get-PnpDevice | Where-Object { $_.Name -match \"sing-tun Tunnel\" -and "
    "$_.Status -eq \"Unknown\" })) { Start-Process pnputil -ArgumentList \"/remove-device\", "
    "\"$($dev.InstanceId)\" -NoNewWindow -Wait}");

namespace {
// Outside the coroutines: g++ 12 cannot compile QStringLiteral inside a coroutine body.
const QString quantityError = quantityError;
const QString quantityTooLong = quantityTooLong;
const QString quantityProcessError = quantityProcessError;
const QString deleteError = deleteError;
}  // namespace

NetAdapters::NetAdapters(std::optional<QString> program) : _program(std::move(program)) {}

NetAdapters::NetAdapters() : NetAdapters(PowerShell::program()) {}

QCoro::Task<int> NetAdapters::getQuantityUnknowns() {
    if (!_program) {
        co_return 0;
    }
    // Copied before the first suspension: the caller does not wait for this object.
    const QString program = *_program;
    const auto limit = _quantityTimeLimit;

    auto* process = new QProcess;
    const bool started = co_await qCoro(process).start(program, QStringList(1, quantityCommand));
    if (!started) {
        Log::log(quantityError + process->errorString());
        delete process;
        co_return 0;
    }
    if (!co_await qCoro(process).waitForFinished(limit)) {
        Log::log(quantityTooLong);
        // Left to finish by itself; deleting it now would kill it.
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        co_return 0;
    }
    std::unique_ptr<QProcess> finished(process);
    bool parsed = false;
    const int count = QString::fromUtf8(finished->readAllStandardOutput()).trimmed().toInt(&parsed, 10);
    if (parsed) {
        co_return count;
    }
    Log::log(quantityProcessError +
             QString::fromUtf8(finished->readAllStandardError()));
    co_return 0;
}

QCoro::Task<void> NetAdapters::deleteUnknowns() {
    if (!_program) {
        co_return;
    }
    const QString program = *_program;
    QProcess process;
    if (!co_await qCoro(process).start(program, QStringList(1, deleteCommand))) {
        Log::log(deleteError + process.errorString());
        co_return;
    }
    co_await qCoro(process).waitForFinished(std::chrono::milliseconds{-1});
}
