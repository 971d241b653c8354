/*
 * Carries a key's remembered state over to a changed server list, matching old and new server
 * objects by tag, so that order, pings, active and pinned server all end up referring to the new
 * list.
 */
#include "connection/key_locations.h"

namespace {

VlessStaticPtr withTag(const QList<VlessStaticPtr>& servers, const VlessStaticPtr& like) {
    if (!like) {
        return nullptr;
    }
    for (const auto& server : servers) {
        if (server->tag == like->tag) {
            return server;
        }
    }
    return nullptr;
}

}  // namespace

void KeyLocations::follow(const VpnKeyNew& key) {
    if (servers == key.vlessStatics) {
        return;
    }
    // Known servers come first, in the shown order, then the new ones: A, B, C followed by a key
    // with C, D, A gives A, C, D.
    QList<VlessStaticPtr> ordered;
    for (const auto& old : servers) {
        if (const auto server = withTag(key.vlessStatics, old);
            server && !ordered.contains(server)) {
            ordered.append(server);
        }
    }
    for (const auto& server : key.vlessStatics) {
        if (!ordered.contains(server)) {
            ordered.append(server);
        }
    }
    // Looked up in the new list, so a server that dropped out becomes null.
    active = withTag(ordered, active);
    pinned = withTag(ordered, pinned);
    QHash<QString, int> kept;
    for (const auto& server : ordered) {
        if (const auto found = pings.constFind(server->tag); found != pings.constEnd()) {
            kept.insert(server->tag, *found);
        }
    }
    pings = std::move(kept);
    servers = std::move(ordered);
}

void KeyLocations::clearStatus() {
    pings.clear();
    active = nullptr;
    pinned = nullptr;
}
