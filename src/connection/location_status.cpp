/*
 * Translates Xray's answers into a key's pings, active and pinned server, and sorts its list.
 * Servers are matched by tag throughout. The apply functions change the key step by step and do
 * not roll back on failure, so a caller must expect a partly updated key along with the error.
 * Sorting reads the pings that applyDelays stored, so it belongs after it.
 */
#include "connection/location_status.h"

#include <algorithm>

namespace LocationStatus {

int pingFromDelay(qint64 delay) {
    // Tested before the halving, which would turn the mark into an ordinary number.
    if (delay == VlessStaticNew::unreachablePing) {
        return VlessStaticNew::unreachablePing;
    }
    // Rounded down, also for a (never expected) negative delay.
    const qint64 half = delay >= 0 ? delay / 2 : (delay - 1) / 2;
    // A delay of 187 gives 93. For -3 the sum is (-3 - 1) / 2 = -2, where plain division would
    // stop at -1.
    return static_cast<int>(half);
}

VlessStaticPtr findByTag(const QList<VlessStaticPtr>& servers, const QString& tag) {
    for (const auto& server : servers) {
        if (server && server->tag == tag) {
            return server;
        }
    }
    return nullptr;
}

Result<void> applyDelays(KeyLocations& key, const QList<OutboundDelay>& delays) {
    for (const auto& entry : delays) {
        const auto server = findByTag(key.servers, entry.outboundTag);
        if (!server) {
            return Result<void>::failure(
                QStringLiteral("no location has the tag %1").arg(entry.outboundTag));
        }
        key.pings.insert(server->tag, pingFromDelay(entry.delay));
    }
    return Result<void>::success();
}

QString principalTargetText(const QStringList& tags) {
    return tags.join(QStringLiteral(", "));
}

Result<void> applyBalancerInfo(KeyLocations& key, const BalancerInfo& info) {
    // Two targets "a" and "b" are looked up as the single tag "a, b", which normally matches
    // nothing, so the previous active server stays.
    if (const auto active = findByTag(key.servers, principalTargetText(info.principleTargetTags))) {
        key.active = active;
    }
    if (info.overrideTarget.isEmpty()) {
        key.pinned = nullptr;
        return Result<void>::success();
    }
    if (const auto pinned = findByTag(key.servers, info.overrideTarget)) {
        key.pinned = pinned;
        return Result<void>::success();
    }
    key.pinned = nullptr;
    // Also undoes an active server set a few lines above.
    key.active = nullptr;
    return Result<void>::failure(
        QStringLiteral("no location has the override target %1").arg(info.overrideTarget));
}

namespace {

// 0: measured, 1: not measured yet, 2: unreachable.
int pingClass(const std::optional<int>& ping) {
    if (!ping) {
        return 1;
    }
    return *ping == VlessStaticNew::unreachablePing ? 2 : 0;
}

}  // namespace

void sortLocations(KeyLocations& key, VlessSortType type) {
    QList<VlessStaticPtr>& servers = key.servers;
    if (type == VlessSortType::byAlphabet) {
        std::stable_sort(servers.begin(), servers.end(), [](const auto& a, const auto& b) {
            // Case counts, so "Zurich" comes before "amsterdam".
            return QString::compare(a->title, b->title, Qt::CaseSensitive) < 0;
        });
        return;
    }
    // Pings of 80, none, unreachable and 30 end up as 30, 80, none, unreachable.
    std::stable_sort(servers.begin(), servers.end(), [&key](const auto& a, const auto& b) {
        const std::optional<int> pingA = key.ping(*a);
        const std::optional<int> pingB = key.ping(*b);
        const int classA = pingClass(pingA);
        const int classB = pingClass(pingB);
        if (classA != classB) {
            return classA < classB;
        }
        // Only measured servers are compared by value, so an empty optional is never read. Two of
        // the same other class count as equal and keep their order.
        return classA == 0 && *pingA < *pingB;
    });
}

}  // namespace LocationStatus
