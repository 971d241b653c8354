#include "connection/location_status.h"

#include <algorithm>
#include <vector>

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

ServersByTag indexByTag(const QList<VlessStaticPtr>& servers) {
    ServersByTag index;
    index.reserve(servers.size());
    // Backwards, so that the first of a tag given twice is the one kept.
    for (auto it = servers.crbegin(); it != servers.crend(); ++it) {
        if (*it) {
            index.insert((*it)->tag, *it);
        }
    }
    return index;
}

VlessStaticPtr findByTag(const ServersByTag& servers, const QString& tag) {
    return servers.value(tag);
}

Result<void> applyDelays(KeyLocations& key, const QList<OutboundDelay>& delays) {
    const ServersByTag servers = indexByTag(key.servers);
    for (const auto& entry : delays) {
        const auto server = findByTag(servers, entry.outboundTag);
        if (!server) {
            return failure(QStringLiteral("no location has the tag %1").arg(entry.outboundTag));
        }
        key.pings.insert(server->tag, pingFromDelay(entry.delay));
    }
    return {};
}

QString principalTargetText(const QStringList& tags) {
    return tags.join(QStringLiteral(", "));
}

Result<void> applyBalancerInfo(KeyLocations& key, const BalancerInfo& info) {
    // Two tags at most: the first server of each is walked to, no index of every server is made.
    const auto withTag = [&key](const QString& tag) -> VlessStaticPtr {
        const auto it =
            std::find_if(key.servers.cbegin(), key.servers.cend(),
                         [&tag](const VlessStaticPtr& s) { return s && s->tag == tag; });
        return it == key.servers.cend() ? nullptr : *it;
    };
    if (const auto active = withTag(principalTargetText(info.principleTargetTags))) {
        key.active = active;
    }
    if (info.overrideTarget.isEmpty()) {
        key.pinned = nullptr;
        return {};
    }
    if (const auto pinned = withTag(info.overrideTarget)) {
        key.pinned = pinned;
        return {};
    }
    key.pinned = nullptr;
    key.active = nullptr;
    return failure(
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
            return QString::compare(a->title, b->title, Qt::CaseSensitive) < 0;
        });
        return;
    }
    struct Ranked {
        int pingClass;
        int ping;
        VlessStaticPtr server;
    };
    std::vector<Ranked> ranked;
    ranked.reserve(static_cast<size_t>(servers.size()));
    for (const auto& server : servers) {
        const std::optional<int> ping = key.ping(*server);
        ranked.push_back({pingClass(ping), ping.value_or(0), server});
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        if (a.pingClass != b.pingClass) {
            return a.pingClass < b.pingClass;
        }
        return a.pingClass == 0 && a.ping < b.ping;
    });
    for (qsizetype i = 0; i < servers.size(); ++i) {
        servers[i] = std::move(ranked[static_cast<size_t>(i)].server);
    }
}

}  // namespace LocationStatus
