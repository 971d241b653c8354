#pragma once

#include <QString>

// A tmpfs of a few kilobytes mounted over a folder, to see what the program does when the disk
// fills up. It needs a mount namespace of the test's own (tests/support/private_mounts.sh runs
// the test executable in one) and root; without them ok() is false and why() says so.
class SmallDisk {
public:
    // `free` bytes more than the files already in the folder take; those files (a flat folder)
    // are copied onto the new disk, so what the folder held stays in use.
    SmallDisk(QString folder, qint64 free);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool ok() const { return _mounted; }
    QString why() const { return _why; }
    // Takes every byte that is left.
    void fill();

private:
    QString _folder;
    bool _mounted = false;
    QString _why;
};
