#pragma once

#include <QString>

class Dll;

// The chores at the start of every run: the installer a finished update left behind is removed
// and the log file is opened before the window appears; the helper library's logs are truncated
// once the window's first frame is out, since loading the library takes longer than the rest of
// the start's own work. None of them can stop the start.
namespace StartupHousekeeping {

// The installer a finished update leaves in the working directory.
inline const QString leftoverInstaller = QStringLiteral("update.exe");

// Deletes "update.exe" in the working directory; every error is ignored.
void removeLeftoverInstaller();

// Truncates the helper library's own log and sing-box's log; a failure (also a library that
// cannot be loaded) becomes a line in the log file.
void truncateCoreLogs(Dll& dll);

// Before the window: removes the leftover installer, then opens the log file.
void beforeWindow();

}  // namespace StartupHousekeeping
