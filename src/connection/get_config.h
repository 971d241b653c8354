#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

#include "keys/vpn_key_new.h"
#include "platform/result.h"

// The configuration documents of the two cores. Pure: they read their arguments only and
// return compact JSON as UTF-8, members in a fixed order, so the same input always gives the
// same bytes.
class GetConfig {
public:
    // The one balancer, addressed over Xray's API.
    static const QString balancerTag;
    // The user-facing inbound, whatever its protocol.
    static const QString proxyInboundTag;
    static const QString apiInboundTag;
    // A server whose title contains any of these (case-sensitive) is left out of the
    // balancer while the key has other servers, and is never pinned automatically.
    static const QStringList excludedLocationWords;

    static bool isExcludedLocation(const QString& title);

    // Xray's document for `key`. `connectivityCheckUrl` is the deployment's probe address,
    // which the observatory fetches through every server; without it there is no document.
    [[nodiscard]] static Result<QByteArray> xrayVless(
        const VpnKeyNew& key, int inboundPort, int apiPort, bool isProxy,
        const std::optional<QString>& connectivityCheckUrl);

    // sing-box's TUN document: everything captured goes to Xray's SOCKS inbound on
    // `inboundPort`; the clash API listens on `tunControllerPort`.
    static QByteArray singBoxTun(int inboundPort, int tunControllerPort);
};
