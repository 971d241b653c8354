#pragma once

#include <QString>
#include <QStringList>

#include "cli/cli_command.h"
#include "core/deployment_settings.h"

// talvovpn-cli xray-config --key FILE --inbound N --api N [--proxy]
// talvovpn-cli singbox-config --inbound N --controller N
// Each prints exactly the bytes a connect writes to the core's configuration file.

// Whether `command` (the first argument) is one of these.
bool isConfigCommand(const QString& command);

// `args`: the arguments after the program name, the command first; `settings`: the deployment
// settings the program read. Exit code: 0 done, 1 no document could be made, 2 wrong usage.
int runConfigCommand(const QStringList& args, const DeploymentSettings& settings);

namespace ConfigCommands {
// The two commands above, for the tool's dispatcher.
QList<CliCommand> commands();
}  // namespace ConfigCommands
