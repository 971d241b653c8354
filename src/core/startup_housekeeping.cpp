#include "core/startup_housekeeping.h"

#include <QDir>
#include <QFile>

#include "core/log.h"

namespace StartupHousekeeping {

void removeLeftoverInstaller() { QFile::remove(QDir::current().filePath(leftoverInstaller)); }

void run() {
    removeLeftoverInstaller();
    Log::initFile();
}

}  // namespace StartupHousekeeping
