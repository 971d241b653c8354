#pragma once

#include <QList>
#include <QString>

#include "cli/cli_command.h"

// "connect ID [--mode vpn|proxy]": the stored key connected without the window, through the
// same controller, cores, helper library and files as the window program, until "quit" on
// standard input, SIGINT or SIGTERM.
namespace ConnectCommand {

QList<CliCommand> commands();

// Held while a connect runs, so that a second one does not fight over the same ports and
// files. Relative to the working directory, beside the cores.
inline const QString lockFilePath = QStringLiteral("lib_win/talvovpn-cli.lock");

}  // namespace ConnectCommand
