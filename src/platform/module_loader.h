#pragma once

#include <QLibrary>
#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>

#include "platform/result.h"

// Opens one of the program's own modules, a shared library that carries a feature the first
// window does not need (the Xray API client, SFTP, the installer check), the first time the
// feature is used, so that its heavy dependencies are not loaded at every start.
//
// The module is looked for only in the program's own folders, never in a place named by
// outside input: beside the executable (a build folder, or a Windows install), then in the
// private library folder of an installed program (bin/../lib/talvovpn). QLibrary adds the
// platform's prefix and suffix (libNAME.so, NAME.dll). Once open, the module stays loaded for
// the rest of the run: the objects it made may outlive whoever asked for them.
//
// May be used from any thread.
class ModuleLoader {
public:
    // `baseName` is the module's name without prefix or suffix ("talvo_xray_api").
    explicit ModuleLoader(QString baseName, QStringList searchDirs = defaultSearchDirs());
    ~ModuleLoader();
    ModuleLoader(const ModuleLoader&) = delete;
    ModuleLoader& operator=(const ModuleLoader&) = delete;

    // Beside the executable, then the installed program's library folder.
    static QStringList defaultSearchDirs();

    // The address of the exported function `symbol`, opening the module first if need be. A
    // module that could not be opened is tried again on the next call.
    [[nodiscard]] Result<QFunctionPointer> resolve(const char* symbol);
    // The same, as the function pointer type the module exports it with.
    template <typename FunctionPointer>
    [[nodiscard]] Result<FunctionPointer> resolveAs(const char* symbol) {
        const Result<QFunctionPointer> found = resolve(symbol);
        if (!found) {
            return failure(found.error());
        }
        return reinterpret_cast<FunctionPointer>(found.value());
    }

    QString baseName() const { return _baseName; }

private:
    [[nodiscard]] Result<void> _load();

    QString _baseName;
    QStringList _searchDirs;
    std::mutex _mutex;
    std::unique_ptr<QLibrary> _library;
};
