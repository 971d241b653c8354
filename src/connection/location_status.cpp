#include "connection/location_status.h"

#include <algorithm>

namespace LocationStatus {

int pingFromDelay(qint64 delay) {
    if (delay == VlessStaticNew::unreachablePing) {
        return VlessStaticNew::unreachablePing;
    }
    // Rounded down, also for a (never expected) negative delay.
    const qint64 half = delay >= 0 ? delay / 2 : (delay - 1) / 2;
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

QString applyDelays(VpnKeyNew& key, const QList<OutboundDelay>& delays) {
    for (const auto& entry : delays) {
        const auto server = findByTag(key.vlessStatics, entry.outboundTag);
        if (!server) {
            return QStringLiteral("no location has the tag %1").arg(entry.outboundTag);
        }
        server->ping = pingFromDelay(entry.delay);
    }
    return {};
}

QString principalTargetText(const QStringList& tags) {
    return tags.join(QStringLiteral(", "));
}

QString applyBalancerInfo(VpnKeyNew& key, const BalancerInfo& info) {
    if (const auto active =
            findByTag(key.vlessStatics, principalTargetText(info.principleTargetTags))) {
        key.activeVlessStatic = active;
    }
    if (info.overrideTarget.isEmpty()) {
        key.currentVlessStatic = nullptr;
        return {};
    }
    if (const auto pinned = findByTag(key.vlessStatics, info.overrideTarget)) {
        key.currentVlessStatic = pinned;
        return {};
    }
    key.currentVlessStatic = nullptr;
    key.activeVlessStatic = nullptr;
    return QStringLiteral("no location has the override target %1").arg(info.overrideTarget);
}

namespace {

// 0: measured, 1: not measured yet, 2: unreachable.
int pingClass(const VlessStaticNew& server) {
    if (!server.ping) {
        return 1;
    }
    return *server.ping == VlessStaticNew::unreachablePing ? 2 : 0;
}

}  // namespace

void sortLocations(QList<VlessStaticPtr>& servers, VlessSortType type) {
    if (type == VlessSortType::byAlphabet) {
        std::stable_sort(servers.begin(), servers.end(), [](const auto& a, const auto& b) {
            return QString::compare(a->title, b->title, Qt::CaseSensitive) < 0;
        });
        return;
    }
    std::stable_sort(servers.begin(), servers.end(), [](const auto& a, const auto& b) {
        const int classA = pingClass(*a);
        const int classB = pingClass(*b);
        if (classA != classB) {
            return classA < classB;
        }
        return classA == 0 && *a->ping < *b->ping;
    });
}

}  // namespace LocationStatus
