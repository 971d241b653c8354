#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include "platform/result.h"

// Reads whole inputs with an upper bound, so that endless or huge input (/dev/zero, a FIFO
// nobody writes to, a multi-gigabyte file) is refused instead of eating memory or blocking.
class BoundedRead {
public:
    // Each gives the whole input, or fails: with the kind `missing` where there is no such
    // file, else `refused`, with a text that never quotes the content.

    // Only a regular file is read: a FIFO, a device or a folder is refused without being
    // opened for reading, since opening a FIFO waits for a writer.
    [[nodiscard]] static Result<QByteArray> regularFile(const QString& path, qint64 limit);

    // Everything a blocking device (a file, standard input) gives until its end, refused once
    // it passes the limit.
    [[nodiscard]] static Result<QByteArray> device(QIODevice& device, qint64 limit);

    // "16 MiB" for the messages and the README.
    static QString sizeText(qint64 bytes);
};
