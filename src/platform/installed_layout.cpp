#include "platform/installed_layout.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
const QString libraryName = QStringLiteral("libtalvovpn.so");
// The cores, named as the connection starts them from lib_win/.
const QString coreNames[] = {QStringLiteral("xray"), QStringLiteral("sing-box")};
}  // namespace

InstalledLayout::InstalledLayout(QString executableDir, QString appDataDir)
    : _executableDir(std::move(executableDir)), _appDataDir(std::move(appDataDir)) {}

InstalledLayout InstalledLayout::ofThisProgram() {
    return InstalledLayout(QCoreApplication::applicationDirPath(),
                           QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

QString InstalledLayout::installedLibrary() const {
    return installedFile(libraryName);
}

QString InstalledLayout::installedFile(const QString& name) const {
    return QDir::cleanPath(_executableDir + QStringLiteral("/../lib/talvovpn/") + name);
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
        return {};
    }
    if (_appDataDir.isEmpty() || !QDir().mkpath(_appDataDir + QStringLiteral("/lib_win"))) {
        return failure(QStringLiteral("cannot create %1/lib_win").arg(_appDataDir));
    }
    if (const Result<void> linked = _link(libraryName); !linked) {
        return linked;
    }
    for (const QString& core : coreNames) {
        // A link, not a copy, for the TUN core above all: its group, mode and capability are
        // set on the installed file, and a copy would carry none of them.
        if (QFileInfo::exists(installedFile(core))) {
            if (const Result<void> linked = _link(core); !linked) {
                return linked;
            }
        }
    }
    if (!QDir::setCurrent(_appDataDir)) {
        return failure(QStringLiteral("cannot enter %1").arg(_appDataDir));
    }
    return {};
}

Result<void> InstalledLayout::_link(const QString& name) const {
    // A link rather than a copy: a package upgrade reaches it without the program's help.
    const QString target = installedFile(name);
    const QString link = _appDataDir + QStringLiteral("/lib_win/") + name;
    const QFileInfo present(link);
    if (!present.isSymLink() || present.symLinkTarget() != target) {
        QFile::remove(link);
        if (!QFile::link(target, link)) {
            return failure(QStringLiteral("cannot link %1 to %2").arg(link, target));
        }
    }
    return {};
}
