#pragma once

#include <QString>

#include "platform/result.h"

// Where an installed program (the Debian package) finds its files. A program run from a build
// folder keeps lib_win/ and assets/ in its working directory and beside the executable. The
// installed one starts from the menu with the home folder as working directory, so it works
// in a per-user folder instead: the application-data folder, whose lib_win/ gets links to the
// installed helper library and to the cores the package ships beside it.
//
// The installed program is recognised by its helper library in ../lib/talvovpn/ beside the
// executable's folder (bin/).
class InstalledLayout {
public:
    InstalledLayout(QString executableDir, QString appDataDir);
    // For this process; needs the application's identity to be set already.
    static InstalledLayout ofThisProgram();

    bool isInstalled() const;
    QString assetsDir() const;
    // The per-user working directory of an installed program.
    QString workingDir() const { return _appDataDir; }
    QString installedLibrary() const;
    // The package's file of this name beside the helper library (a core: "xray", "sing-box").
    QString installedFile(const QString& name) const;

    // Installed only: creates workingDir()/lib_win, links the installed helper library and the
    // installed cores into it and makes workingDir() the current directory. A core the package
    // does not hold is left as the user put it.
    [[nodiscard]] Result<void> enter() const;

private:
    [[nodiscard]] Result<void> _link(const QString& name) const;

    QString _executableDir;
    QString _appDataDir;
};
