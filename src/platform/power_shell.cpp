/*
 * Names the PowerShell executable on Windows and gives nullopt elsewhere.
 */
#include "platform/power_shell.h"

namespace PowerShell {

std::optional<QString> program() {
#ifdef Q_OS_WIN
    return QStringLiteral("PowerShell.exe");
#else
    return std::nullopt;
#endif
}

}  // namespace PowerShell
