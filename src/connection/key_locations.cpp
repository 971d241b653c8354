#include "connection/key_locations.h"

#include <QSet>

#include "connection/location_status.h"

void KeyLocations::follow(const VpnKeyNew& key) {
    if (servers == key.vlessStatics) {
        return;
    }
    // By tag and by identity through hashes: a key may have tens of thousands of servers.
    const LocationStatus::ServersByTag byTag = LocationStatus::indexByTag(key.vlessStatics);
    const auto withTag = [&byTag](const VlessStaticPtr& like) {
        return like ? LocationStatus::findByTag(byTag, like->tag) : nullptr;
    };
    QList<VlessStaticPtr> ordered;
    ordered.reserve(key.vlessStatics.size());
    QSet<const VlessStaticNew*> placed;
    placed.reserve(key.vlessStatics.size());
    const auto place = [&ordered, &placed](const VlessStaticPtr& server) {
        if (server && !placed.contains(server.get())) {
            placed.insert(server.get());
            ordered.append(server);
        }
    };
    for (const auto& old : servers) {
        place(withTag(old));
    }
    for (const auto& server : key.vlessStatics) {
        place(server);
    }
    active = withTag(active);
    pinned = withTag(pinned);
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
