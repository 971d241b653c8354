#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <functional>

#include <qcoro/qcorotask.h>

#include "core/deployment_settings.h"

class Preferences;

// What every command of talvovpn-cli works with: where to write, how to read standard input,
// the deployment settings and the same preferences store as the window program.
struct CliContext {
    QTextStream& out;
    QTextStream& err;
    std::function<QByteArray()> readStandardInput;
    DeploymentSettings settings;
    Preferences& preferences;
};

// One command group ("parse", "keys"): its first word, its lines for --help, and what it
// does with the words after the first. It gives the exit code: 0 done, 1 the command failed,
// 2 the arguments were wrong; on failure it has written one line to `err`.
struct CliCommand {
    QString name;
    QStringList usage;
    std::function<QCoro::Task<int>(QStringList args, CliContext* context)> run;
};

namespace CliExit {
inline constexpr int ok = 0;
inline constexpr int failed = 1;
inline constexpr int badArguments = 2;
}  // namespace CliExit
