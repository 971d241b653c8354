/*
 * Tells an installed program from one run out of a build folder by testing whether the helper
 * library exists under ../lib/talvovpn. assetsDir() and enter() both branch on that test, which
 * runs afresh on each call because nothing is cached. enter() changes the current directory of the
 * whole process, so relative paths resolve differently before and after it.
 */
#include "platform/installed_layout.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
const QString libraryName = QStringLiteral("libtalvovpn.so");
}

InstalledLayout::InstalledLayout(QString executableDir, QString appDataDir)
    : _executableDir(std::move(executableDir)), _appDataDir(std::move(appDataDir)) {}

InstalledLayout InstalledLayout::ofThisProgram() {
    return InstalledLayout(QCoreApplication::applicationDirPath(),
                           QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

QString InstalledLayout::installedLibrary() const {
    // cleanPath folds the "..", so /usr/bin gives /usr/lib/talvovpn/libtalvovpn.so; enter()
    // compares this exact text with the link's target.
    return QDir::cleanPath(_executableDir + QStringLiteral("/../lib/talvovpn/") + libraryName);
}

bool InstalledLayout::isInstalled() const {
#ifdef Q_OS_WIN
    return false;  // the Windows installer lays everything out beside the program
#else
    return QFileInfo::exists(installedLibrary());
#endif
}

QString InstalledLayout::assetsDir() const {
    return isInstalled()
               ? QDir::cleanPath(_executableDir + QStringLiteral("/../share/talvovpn/assets"))
               : QDir(_executableDir).filePath(QStringLiteral("assets"));
}

Result<void> InstalledLayout::enter() const {
    if (!isInstalled()) {
        return Result<void>::success();
    }
    // An empty folder is refused first, as the path would otherwise become /lib_win at the root of
    // the file system.
    if (_appDataDir.isEmpty() || !QDir().mkpath(_appDataDir + QStringLiteral("/lib_win"))) {
        return Result<void>::failure(QStringLiteral("cannot create %1/lib_win").arg(_appDataDir));
    }
    // A link rather than a copy: a package upgrade reaches it without the program's help.
    const QString link = _appDataDir + QStringLiteral("/lib_win/") + libraryName;
    const QFileInfo present(link);
    if (!present.isSymLink() || present.symLinkTarget() != installedLibrary()) {
        // QFile::link does not overwrite, so a stale link or a plain file of that name has to go
        // first. There may be nothing to remove, so the result is not checked.
        QFile::remove(link);
        if (!QFile::link(installedLibrary(), link)) {
            return Result<void>::failure(
                QStringLiteral("cannot link %1 to %2").arg(link, installedLibrary()));
        }
    }
    // Done last, so a failure above leaves the current directory as it was.
    if (!QDir::setCurrent(_appDataDir)) {
        return Result<void>::failure(QStringLiteral("cannot enter %1").arg(_appDataDir));
    }
    return Result<void>::success();
}
