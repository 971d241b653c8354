#include "core/startup_housekeeping.h"

#include <QDir>
#include <QFile>

#include "core/log.h"
#include "platform/dll.h"

namespace StartupHousekeeping {

void removeLeftoverInstaller() {
    QFile::remove(QDir::current().filePath(leftoverInstaller));
}

void truncateCoreLogs(Dll& dll) {
    // The trailing point is part of the message; the log adds its own after it.
    if (const DllResult r = dll.truncateDllLog(); !r) {
        Log::log(QStringLiteral("Truncate dll log error: ") + r.error().text + QStringLiteral("."));
    }
    if (const DllResult r = dll.truncateSingLog(); !r) {
        Log::log(QStringLiteral("Truncate sing log error: ") + r.error().text +
                 QStringLiteral("."));
    }
}

void beforeWindow() {
    removeLeftoverInstaller();
    Log::initFile();
}

}  // namespace StartupHousekeeping
