/*
 * Mounts a tmpfs of limited size over a folder and can then fill it to the last byte. The
 * constructor reads the folder's files into memory, mounts, and writes them back, in that order,
 * because the mount hides what lay beneath. A failed step leaves a reason in `_why` and `_mounted`
 * false, and the destructor unmounts only what was mounted.
 */
#include "support/small_disk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

constexpr qint64 pageSize = 4096;
constexpr qint64 fillLimit = 64 * 1024 * 1024;

struct Kept {
    QString name;
    QByteArray bytes;
    QFile::Permissions permissions;
};

}  // namespace

SmallDisk::SmallDisk(QString folder, qint64 free) : _folder(std::move(folder)) {
    if (qEnvironmentVariable("TALVO_PRIVATE_MOUNTS") != QStringLiteral("1")) {
        _why = QStringLiteral("no private mount namespace for this test (needs root)");
        return;
    }
    QDir().mkpath(_folder);
    QList<Kept> kept;
    qint64 size = free;
    for (const QFileInfo& entry : QDir(_folder).entryInfoList(QDir::Files | QDir::Hidden)) {
        QFile file(entry.absoluteFilePath());
        if (file.open(QIODevice::ReadOnly)) {
            kept.append({entry.fileName(), file.readAll(), entry.permissions()});
            // Rounded up to whole pages, as tmpfs stores file data: a file of 5000 bytes adds
            // 8192, so with `free` at 8192 the size becomes 16384. An empty file adds nothing.
            size += (kept.last().bytes.size() + pageSize - 1) / pageSize * pageSize;
        }
    }
    // tmpfs takes a size of 0 for no limit at all.
    size = std::max(size, pageSize);
    const QByteArray options = "size=" + QByteArray::number(size) + ",mode=0755";
    if (mount("tmpfs", QFile::encodeName(_folder).constData(), "tmpfs", 0, options.constData()) !=
        0) {
        _why = QStringLiteral("cannot mount a tmpfs: ") + QString::fromLocal8Bit(strerror(errno));
        return;
    }
    _mounted = true;
    for (const Kept& file : kept) {
        QFile copy(_folder + QLatin1Char('/') + file.name);
        if (copy.open(QIODevice::WriteOnly)) {
            copy.write(file.bytes);
            copy.close();
            copy.setPermissions(file.permissions);
        }
    }
}

SmallDisk::~SmallDisk() {
    if (_mounted) {
        // A lazy unmount succeeds even while files on the disk are still open; the folder shows
        // its former contents again.
        umount2(QFile::encodeName(_folder).constData(), MNT_DETACH);
    }
}

void SmallDisk::fill() {
    const QByteArray path = QFile::encodeName(_folder + QStringLiteral("/filler"));
    const int fd = open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    const QByteArray block(512, 'x');
    // Down to single bytes, so not even a short write fits afterwards; bounded all the same,
    // should the disk be larger than it was asked to be.
    qint64 total = 0;
    // A full or short write ends the inner loop, and the size halves: 512, 256, down to 1, then 0
    // stops.
    for (qsizetype size = block.size(); size > 0; size /= 2) {
        while (total < fillLimit && write(fd, block.constData(), size_t(size)) == ssize_t(size)) {
            total += size;
        }
    }
    close(fd);
}
