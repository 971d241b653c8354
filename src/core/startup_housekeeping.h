#pragma once

#include <QString>

// The chores at the start of every run, before the window appears: leftovers of earlier runs
// are removed and the log file is opened. None of them can stop the start.
namespace StartupHousekeeping {

// The installer a finished update leaves in the working directory.
inline const QString leftoverInstaller = QStringLiteral("update.exe");

// Deletes "update.exe" in the working directory; every error is ignored.
void removeLeftoverInstaller();

// Runs the housekeeping steps in their order.
void run();

}  // namespace StartupHousekeeping
