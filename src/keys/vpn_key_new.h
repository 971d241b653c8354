#pragma once

#include <QList>
#include <QString>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "keys/vless_static_new.h"

// An access key: one text the user added, expanded into its servers.
class VpnKeyNew {
public:
    QString id;
    QString title;
    std::optional<QString> subscriptionLink;
    QList<VlessStaticPtr> vlessStatics;
    QString overrideSni;
    // What a connection learns about the servers (pings, the active and the pinned server) is
    // the connection's own: see KeyLocations.

    nlohmann::ordered_json toJson() const;
    // None when the object breaks the stored form; broken servers are dropped, the key kept.
    static std::shared_ptr<VpnKeyNew> fromJson(const nlohmann::ordered_json& json);
    // True only when fromJson reads the object and toJson gives back an equal one (see
    // VlessStaticNew::readsBackEqual).
    static bool readsBackEqual(const nlohmann::ordered_json& json);

    // Every server link in order, joined by "\n", as UTF-8 in standard base64 with padding.
    QString collectVlessStaticsToBase64() const;

    // Equality of the stored fields, servers compared one by one.
    bool sameStoredFields(const VpnKeyNew& other) const;
};

// A key as the key store holds it and hands it out: never changed once built, so whoever holds
// one sees what it was. A change is a new record with the same id, put in place by one of the
// store's operations, which saves and notifies. Builders of new keys fill a plain
// std::shared_ptr<VpnKeyNew> and hand it over.
using VpnKeyPtr = std::shared_ptr<const VpnKeyNew>;
