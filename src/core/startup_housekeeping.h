#pragma once

#include <QString>

class Dll;

// The chores at the start of every run, before the window appears: the installer a finished
// update left behind is removed, the helper library's logs are truncated and the log file is
// opened. None of them can stop the start.
namespace StartupHousekeeping {

// The installer a finished update leaves in the working directory.
inline const QString leftoverInstaller = QStringLiteral("update.exe");

// Deletes "update.exe" in the working directory; every error is ignored.
void removeLeftoverInstaller();

// Truncates the helper library's own log and sing-box's log; a failure (also a library that
// cannot be loaded) becomes a line in the log file.
void truncateCoreLogs(Dll& dll);

// Runs the steps above in their order, then opens the log file.
void run(Dll& dll);

}  // namespace StartupHousekeeping
