#pragma once

#include <QByteArray>
#include <QSaveFile>
#include <QString>

#include "platform/result.h"

struct SafeFileOptions {
    // A link standing at the target is replaced by the new file instead of having its own
    // target written: for files the program owns, where a link is not the user's doing.
    bool replaceLink = false;
    // A new file is made readable and writable by its owner only, whatever the umask; an
    // existing file keeps the mode it has.
    bool ownerOnly = false;
};

// A file written in full or not at all. The bytes go to a temporary file beside the target,
// which takes the target's place only once every byte has reached it: a full disk, a short
// write or a failed flush leaves the old file as it was and says why.
//
// The commit flushes the buffer itself and checks that the file holds every byte before it is
// renamed: QSaveFile alone flushes while closing, where a failure (ENOSPC is often seen only
// then) goes unseen and the cut file is still renamed over the target.
class SafeFile {
public:
    using Options = SafeFileOptions;

    explicit SafeFile(QString path) : SafeFile(std::move(path), Options()) {}
    SafeFile(QString path, Options options);
    SafeFile(const SafeFile&) = delete;
    SafeFile& operator=(const SafeFile&) = delete;
    // Without a commit nothing replaces the target.
    ~SafeFile() = default;

    [[nodiscard]] bool open();
    // False once any write has failed; later writes are not attempted.
    bool write(const char* data, qint64 size);
    bool write(const QByteArray& bytes) { return write(bytes.constData(), bytes.size()); }
    // Puts the file in place when everything written reached it.
    [[nodiscard]] bool commit();
    bool failed() const { return _failed; }
    // The reason of the first failure.
    QString errorString() const { return _error; }
    qint64 written() const { return _written; }

    // Replaces `path` with `bytes` in one step.
    [[nodiscard]] static Result<void> replace(const QString& path, const QByteArray& bytes,
                                              Options options = Options());

private:
    bool _fail(const QString& error);

    QString _path;
    Options _options;
    QSaveFile _file;
    qint64 _written = 0;
    bool _failed = false;
    QString _error;
};
