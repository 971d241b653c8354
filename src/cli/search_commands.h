#pragma once

#include <QList>

#include "cli/cli_command.h"

// "search": the order in which the location picker lists a key's servers for a search text.
namespace SearchCommands {

QList<CliCommand> commands();

}  // namespace SearchCommands
