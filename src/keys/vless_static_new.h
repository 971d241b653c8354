#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "keys/vless_location_new.h"
#include "keys/xhttp_params.h"

// One server of a key, shown to the user as a "location".
class VlessStaticNew {
public:
    QString staticLink;
    QString tag;
    QString title;
    std::optional<VlessLocationNew> location;
    QString address;
    int port = 0;
    QString uuid;
    QString publicKey;
    QString shortId;
    QString fingerprint;
    std::optional<QString> flow;
    QString type;
    std::optional<XhttpParams> xhttpParams;
    QStringList tags;

    // The ping a connection shows for a server it could not reach.
    static constexpr int unreachablePing = 99999999;

    nlohmann::ordered_json toJson() const;
    // None when the object breaks the stored form.
    static std::shared_ptr<VlessStaticNew> fromJson(const nlohmann::ordered_json& json);
    // True only when fromJson reads the object and toJson gives back an equal one: the members
    // toJson writes, in its order, of the types it writes. Answered without building anything,
    // so a loaded list need not be written out again to learn that it reads back.
    static bool readsBackEqual(const nlohmann::ordered_json& json);

    // Equality of the stored fields.
    bool sameStoredFields(const VlessStaticNew& other) const;
};

// Servers are shared between a key, its copies and the connection, and never changed once built.
using VlessStaticPtr = std::shared_ptr<const VlessStaticNew>;
// A pointer and its count's pointer, neither pointing into itself: moved in memory as it is,
// a list of ten thousand servers grows by reallocating instead of moving each one.
Q_DECLARE_TYPEINFO(VlessStaticPtr, Q_RELOCATABLE_TYPE);
