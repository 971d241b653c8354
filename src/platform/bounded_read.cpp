#include "platform/bounded_read.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

tl::unexpected<Error> refused(QString error) {
    return failure(std::move(error), ErrorKind::refused);
}

}  // namespace

QString BoundedRead::sizeText(qint64 bytes) {
    if (bytes % (1024 * 1024) == 0) {
        return QStringLiteral("%1 MiB").arg(bytes / (1024 * 1024));
    }
    if (bytes % 1024 == 0) {
        return QStringLiteral("%1 KiB").arg(bytes / 1024);
    }
    return QStringLiteral("%1 bytes").arg(bytes);
}

Result<QByteArray> BoundedRead::device(QIODevice& device, qint64 limit) {
    QByteArray bytes;
    // Read straight into the result: a device that knows its size (a file) in one step of that
    // size plus one byte, others in steps of 64 KiB. One byte past the limit tells "exactly the
    // limit" from "more than the limit".
    const bool sized = !device.isSequential();
    qint64 step = 64 * 1024;
    if (sized) {
        step = std::clamp<qint64>(device.size() - device.pos() + 1, 1, limit + 1);
    }
    for (;;) {
        const qint64 have = bytes.size();
        const qint64 want = std::min<qint64>(step, limit + 1 - have);
        bytes.resize(have + want);
        const qint64 got = device.read(bytes.data() + have, want);
        bytes.resize(have + std::max<qint64>(got, 0));
        if (got < 0) {
            return refused(QStringLiteral("the input could not be read"));
        }
        if (bytes.size() > limit) {
            return refused(QStringLiteral("the input is larger than ") + sizeText(limit));
        }
        // A file gives less than asked only at its end.
        if (got == 0 || (sized && got < want)) {
            break;
        }
        step = 64 * 1024;
    }
    return bytes;
}

Result<QByteArray> BoundedRead::regularFile(const QString& path, qint64 limit) {
    const QFileInfo info(path);
    if (!info.exists()) {
        return failure(QStringLiteral("%1 does not exist").arg(path), ErrorKind::missing);
    }
    if (!info.isFile()) {
        return refused(QStringLiteral("%1 is not a regular file").arg(path));
    }
    QFile file;
#ifdef Q_OS_UNIX
    // The check above can be overtaken (the path replaced by a FIFO meanwhile): open without
    // waiting and look at what was really opened.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return refused(QStringLiteral("%1 could not be opened").arg(path));
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return refused(QStringLiteral("%1 is not a regular file").arg(path));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return refused(QStringLiteral("%1 could not be opened").arg(path));
    }
#else
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return refused(QStringLiteral("%1 could not be opened").arg(path));
    }
#endif
    if (file.size() > limit) {
        return refused(QStringLiteral("%1 is larger than %2").arg(path, sizeText(limit)));
    }
    Result<QByteArray> bytes = device(file, limit);
    if (!bytes) {
        return refused(QStringLiteral("%1 is larger than %2").arg(path, sizeText(limit)));
    }
    return bytes;
}
