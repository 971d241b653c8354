#pragma once

#include <QString>

#include "platform/result.h"

// Whether the TUN core may create its device. On Linux that takes the network-administration
// capability: the client runs as root, or the core's file carries cap_net_admin in its
// permitted set. Without it sing-box dies at start with a message that names none of this, so
// the connect checks first and says which command grants it. Other systems need nothing here.
//
// The package gives its sing-box the capability and keeps the file for the members of one
// system group (root:talvovpn, mode 0750), the way Debian's packet-capture tool is kept: no
// SUID, no password. A user outside the group cannot run the file at all, so the check names
// the command that adds them.
class TunPermission {
public:
    static inline const QString group = QStringLiteral("talvovpn");

    [[nodiscard]] static Result<void> check(const QString& program);

    // What check() looks at in the core's file, as this process sees it.
    struct CoreFile {
        bool runnable = false;  // this process may execute it
        QString group;          // the name of its group (of the file a link leads to)
        bool netAdmin = false;  // cap_net_admin in its permitted set
    };
    // The parts of check(), for tests.
    static CoreFile inspect(const QString& program);
    [[nodiscard]] static Result<void> judge(const QString& program, const CoreFile& file,
                                            const QString& user);
    static bool fileHasNetAdmin(const QString& program);
    static bool processIsRoot();
    // The login name of this process's user.
    static QString userName();
};
