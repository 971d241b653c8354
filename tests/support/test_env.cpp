/*
 * Keeps one temporary folder at a time in a file-level pointer, from which dir() and writeFile()
 * take their paths. Setting up a case replaces that folder and points the process's environment
 * and working directory at it, and tearing down undoes only the working directory. Outside a case
 * dir() is empty.
 */
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <memory>

#include "core/log.h"

namespace TestEnv {
namespace {
std::unique_ptr<QTemporaryDir> current;
QString originalDir;
}  // namespace

QString dir() {
    return current ? current->path() : QString();
}

void setUpCase() {
    // Recorded on the first case only, before the working directory is ever moved, so every
    // teardown returns to the same place.
    if (originalDir.isEmpty()) {
        originalDir = QDir::currentPath();
    }
    current =
        std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/talvo-test-XXXXXX"));
    const QByteArray path = current->path().toUtf8();
    qputenv("HOME", path);
    qputenv("XDG_CONFIG_HOME", path + "/.config");
    qputenv("XDG_DATA_HOME", path + "/.local/share");
    qputenv("XDG_CACHE_HOME", path + "/.cache");
    qputenv("XDG_RUNTIME_DIR", path + "/.runtime");
    QDir().mkpath(current->path() + QStringLiteral("/.runtime"));
    // The XDG rules want the runtime directory open to its owner alone, mode 0700.
    QFile::setPermissions(current->path() + QStringLiteral("/.runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir::setCurrent(current->path());
    Log::resetForTests();
}

void tearDownCase() {
    // Leaves the folder before reset() deletes it; otherwise the process would stand in a
    // directory that no longer exists.
    QDir::setCurrent(originalDir);
    Log::resetForTests();
    current.reset();
}

QString writeFile(const QString& relativePath, const QByteArray& bytes) {
    const QString path = QDir(dir()).filePath(relativePath);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Replaced in one step: fake programs read these files while a test rewrites them.
    QSaveFile f(path);
    if (f.open(QIODevice::WriteOnly)) {
        f.write(bytes);
        f.commit();
    }
    // The path is returned whether or not the write succeeded.
    return path;
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace TestEnv
