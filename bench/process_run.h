#pragma once

#include <QString>
#include <QStringList>

// One whole program run, timed from outside: the time from its start to its end, and the CPU
// it spent, as the shell's `time` would report them.
namespace ProcessRun {

struct Outcome {
    bool ok = false;  // it ran and ended with code 0
    double wallSeconds = 0;
    double cpuSeconds = 0;  // user and system time of the process
};

// Runs `program` with `args`, standard input from `stdinPath` (none: /dev/null) and standard
// output thrown away; `environment` holds "NAME=value" entries added to this process's own.
Outcome run(const QString& program, const QStringList& args, const QString& stdinPath = {},
            const QStringList& environment = {});

}  // namespace ProcessRun
