/*
 * Opens a shared library at the first symbol lookup and hands out its exported functions.
 * resolve() holds the lock while _load() tries the folders in order until one yields the library,
 * then looks the symbol up; either step's failure comes back as text in the Result.
 */
#include "platform/module_loader.h"

#include <QCoreApplication>
#include <QDir>

ModuleLoader::ModuleLoader(QString baseName, QStringList searchDirs)
    : _baseName(std::move(baseName)), _searchDirs(std::move(searchDirs)) {}

// The library is not unloaded: code and objects of the module may still be in use.
ModuleLoader::~ModuleLoader() = default;

QStringList ModuleLoader::defaultSearchDirs() {
    const QString executableDir = QCoreApplication::applicationDirPath();
    return {executableDir, QDir::cleanPath(executableDir + QStringLiteral("/../lib/talvovpn"))};
}

// Takes no lock itself, so the caller must hold _mutex.
Result<void> ModuleLoader::_load() {
    if (_library && _library->isLoaded()) {
        return {};
    }
    QStringList reasons;
    for (const QString& dir : std::as_const(_searchDirs)) {
        // An empty or relative folder would depend on the working directory, so it is skipped
        // without adding a reason.
        if (dir.isEmpty() || !QDir::isAbsolutePath(dir)) {
            continue;
        }
        auto library = std::make_unique<QLibrary>(QDir(dir).filePath(_baseName));
        if (library->load()) {
            // Stored only once loaded: after a failure _library stays null and the next call
            // searches again.
            _library = std::move(library);
            return {};
        }
        reasons.append(library->errorString());
    }
    return failure(QStringLiteral("the module %1 cannot be loaded (%2)")
                       .arg(_baseName, reasons.isEmpty() ? QStringLiteral("no folder to look in")
                                                         : reasons.join(u"; ")));
}

Result<QFunctionPointer> ModuleLoader::resolve(const char* symbol) {
    std::lock_guard lock(_mutex);
    const Result<void> loaded = _load();
    if (!loaded) {
        return failure(loaded.error());
    }
    const QFunctionPointer function = _library->resolve(symbol);
    if (!function) {
        return failure(
            QStringLiteral("the module %1 has no %2").arg(_baseName, QString::fromLatin1(symbol)));
    }
    return function;
}
