#pragma once

#include <QList>

#include "cli/cli_command.h"

// The access-key commands: "parse" and "keys list|add|remove|export".
namespace KeyCommands {

QList<CliCommand> commands();

// The title a key added without --title gets.
inline const QString defaultTitle = QStringLiteral("My VPN key");

}  // namespace KeyCommands
