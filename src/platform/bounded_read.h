#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <optional>

// Reads whole inputs with an upper bound, so that endless or huge input (/dev/zero, a FIFO
// nobody writes to, a multi-gigabyte file) is refused instead of eating memory or blocking.
class BoundedRead {
public:
    enum class Outcome { read, missing, refused };

    struct Bytes {
        Outcome outcome = Outcome::missing;
        QByteArray bytes;
        // Why the input was refused; never quotes its content.
        QString error;

        bool ok() const { return outcome == Outcome::read; }
    };

    // Only a regular file is read: a FIFO, a device or a folder is refused without being
    // opened for reading, since opening a FIFO waits for a writer.
    static Bytes regularFile(const QString& path, qint64 limit);

    // Everything a blocking device (a file, standard input) gives until its end, refused once
    // it passes the limit.
    static Bytes device(QIODevice& device, qint64 limit);

    // "16 MiB" for the messages and the README.
    static QString sizeText(qint64 bytes);
};
