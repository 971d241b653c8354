#include "platform/safe_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

SafeFile::SafeFile(QString path, Options options)
    : _path(std::move(path)), _options(options), _file(_path) {}

bool SafeFile::_fail(const QString& error) {
    if (!_failed) {
        _failed = true;
        _error = error.isEmpty() ? QStringLiteral("the file could not be written") : error;
    }
    return false;
}

bool SafeFile::open() {
    const QFileInfo target(_path);
    // QSaveFile writes where a link points; removing the link first makes the new file stand
    // in its place and leaves whatever it pointed at alone.
    if (_options.replaceLink && target.isSymLink() && !QFile::remove(_path)) {
        return _fail(QStringLiteral("cannot replace the link at %1").arg(_path));
    }
    const bool existed = QFileInfo::exists(_path);
    QDir().mkpath(target.absolutePath());
    if (!_file.open(QIODevice::WriteOnly)) {
        return _fail(_file.errorString());
    }
    if (_options.ownerOnly && !existed &&
        !_file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        const QString error = _file.errorString();
        _file.cancelWriting();
        return _fail(error);
    }
    return true;
}

bool SafeFile::write(const char* data, qint64 size) {
    if (_failed) {
        return false;
    }
    if (!_file.isOpen()) {
        return _fail(QStringLiteral("the file is not open"));
    }
    if (_file.write(data, size) != size) {
        const QString error = _file.errorString();
        _file.cancelWriting();
        return _fail(error);
    }
    _written += size;
    return true;
}

bool SafeFile::commit() {
    if (_failed) {
        return false;
    }
    if (!_file.isOpen()) {
        return _fail(QStringLiteral("the file is not open"));
    }
    // What the system holds must be what was written: a short write that reported success
    // would otherwise put a cut file in place.
    if (!_file.flush() || _file.size() != _written) {
        const QString error = _file.errorString();
        _file.cancelWriting();
        return _fail(error);
    }
    if (!_file.commit()) {
        return _fail(_file.errorString());
    }
    return true;
}

Result<void> SafeFile::replace(const QString& path, const QByteArray& bytes, Options options) {
    SafeFile file(path, options);
    if (file.open() && file.write(bytes) && file.commit()) {
        return {};
    }
    return failure(file.errorString());
}
