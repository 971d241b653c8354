#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <chrono>
#include <optional>

// The network adapters that sing-box's TUN driver leaves behind once their tunnel is gone,
// counted and removed so the next VPN-mode connection starts from a clean state. Nothing here
// ever fails its caller: troubles go to the log file and a count that cannot be read is 0.
class NetAdapters {
public:
    // Both commands are passed as the program's only argument, without a shell.
    static const QString quantityCommand;
    static const QString deleteCommand;
    static constexpr std::chrono::milliseconds quantityTimeLimit{5000};

    // `program` runs the commands; none means this platform keeps no stale adapters, so the
    // count is 0 and nothing is removed. `countLimit` bounds getQuantityUnknowns.
    explicit NetAdapters(std::optional<QString> program,
                         std::chrono::milliseconds countLimit = quantityTimeLimit);
    // The platform's own program (PowerShell on Windows, none elsewhere).
    NetAdapters();

    // The number of stale adapters; 0 on any failure or after quantityTimeLimit.
    QCoro::Task<int> getQuantityUnknowns();
    // Removes every stale adapter, one at a time, without a time limit.
    QCoro::Task<void> deleteUnknowns();

private:
    std::optional<QString> _program;
    std::chrono::milliseconds _quantityTimeLimit;
};
