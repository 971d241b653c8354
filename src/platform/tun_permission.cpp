/*
 * Tells whether the core can make its TUN device, by tests of the file and of the running process.
 * One that holds is enough, and the text of the failure carries the command that grants the
 * capability. Outside Linux the check succeeds although both probes answer false.
 */
#include "platform/tun_permission.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_LINUX
#include <sys/capability.h>
#include <unistd.h>
#endif

Result<void> TunPermission::check(const QString& program) {
#ifdef Q_OS_LINUX
    // A missing core is reported by its start, with where to put it.
    if (!QFileInfo::exists(program) || processIsRoot() || fileHasNetAdmin(program)) {
        return Result<void>::success();
    }
    return Result<void>::failure(
        QStringLiteral("%1 needs the network-administration capability for its TUN device; "
                       "grant it with: sudo setcap cap_net_admin+ep %1")
            .arg(program));
#else
    Q_UNUSED(program);
    return Result<void>::success();
#endif
}

bool TunPermission::fileHasNetAdmin([[maybe_unused]] const QString& program) {
#ifdef Q_OS_LINUX
    // The capability library takes a byte path, so the name is put in the file system's encoding.
    const QByteArray path = QFile::encodeName(program);
    cap_t caps = cap_get_file(path.constData());
    if (caps == nullptr) {
        return false;  // no capabilities on the file, or no such file
    }
    cap_flag_value_t value = CAP_CLEAR;
    const bool read = cap_get_flag(caps, CAP_NET_ADMIN, CAP_PERMITTED, &value) == 0;
    cap_free(caps);
    return read && value == CAP_SET;
#else
    return false;
#endif
}

bool TunPermission::processIsRoot() {
#ifdef Q_OS_LINUX
    // The effective user counts, so a client started through a set-user-ID root file passes too.
    return geteuid() == 0;
#else
    return false;
#endif
}
