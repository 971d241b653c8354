#pragma once

#include <QString>

#include "platform/result.h"

// Whether the TUN core may create its device. On Linux that takes the network-administration
// capability: the client runs as root, or the core's file carries cap_net_admin in its
// permitted set. Without it sing-box dies at start with a message that names none of this, so
// the connect checks first and says which command grants it. Other systems need nothing here.
class TunPermission {
public:
    static Result<void> check(const QString& program);

    // The parts of check(), for tests.
    static bool fileHasNetAdmin(const QString& program);
    static bool processIsRoot();
};
