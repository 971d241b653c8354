#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

#include "keys/vpn_key_new.h"

// What the connection knows about one key's servers: the order the location list shows them
// in, the pings measured, the server the balancer uses and the one the user pinned. The
// connection owns it and hands it out read-only; the key record carries only what is stored,
// so the key store's copy never changes behind its listeners' backs.
class KeyLocations {
public:
    // The key's servers in the shown order.
    QList<VlessStaticPtr> servers;
    // By server tag: the delay shown, VlessStaticNew::unreachablePing when unreachable. A
    // server without an entry has not been measured.
    QHash<QString, int> pings;
    // Both are servers of `servers`. `pinned` none means the balancer chooses by itself.
    VlessStaticPtr active;
    VlessStaticPtr pinned;

    std::optional<int> ping(const VlessStaticNew& server) const {
        const auto found = pings.constFind(server.tag);
        return found == pings.constEnd() ? std::nullopt : std::optional<int>(*found);
    }

    // Takes over `key`'s servers, which may be new objects after the key store replaced the key:
    // the shown order, pings, active and pinned server carry over by tag; servers the key no
    // longer has drop out and new ones go to the end.
    void follow(const VpnKeyNew& key);
    // Forgets the pings, the active and the pinned server; the order stays.
    void clearStatus();
};
