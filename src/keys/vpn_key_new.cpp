/*
 * Converts an access key to and from its stored JSON object, tells whether that round trip would
 * lose anything, and compares two keys. The member names written by toJson are read by fromJson
 * and listed again in readsBackEqual, so a new stored field has to go into all three and into
 * sameStoredFields. Work on a single server is handed to VlessStaticNew.
 */
#include "keys/vpn_key_new.h"

#include <QByteArray>
#include <QStringList>
#include <algorithm>

#include "keys/json_fields.h"

using JsonFields::json;

json VpnKeyNew::toJson() const {
    json j = json::object();
    j["id"] = id.toStdString();
    j["title"] = title.toStdString();
    j["subscriptionLink"] = JsonFields::textOrNull(subscriptionLink);
    json servers = json::array();
    for (const auto& s : vlessStatics) {
        servers.push_back(s->toJson());
    }
    j["vlessStatics"] = std::move(servers);
    j["overrideSni"] = overrideSni.toStdString();
    return j;
}

std::shared_ptr<VpnKeyNew> VpnKeyNew::fromJson(const json& j) {
    if (!j.is_object()) {
        return nullptr;
    }
    auto key = std::make_shared<VpnKeyNew>();
    auto id = JsonFields::requiredText(j, "id");
    auto title = JsonFields::requiredText(j, "title");
    auto sni = JsonFields::requiredText(j, "overrideSni");
    if (!id || !title || !sni) {
        return nullptr;
    }
    key->id = *id;
    key->title = *title;
    key->overrideSni = *sni;
    if (JsonFields::optionalText(j, "subscriptionLink", key->subscriptionLink) ==
        JsonFields::Optional::wrongType) {
        return nullptr;
    }
    auto servers = j.find("vlessStatics");
    // A missing or null list gives a key without servers; any other value that is not an array
    // rejects the key.
    if (servers != j.end() && !servers->is_null()) {
        if (!servers->is_array()) {
            return nullptr;
        }
        for (const auto& element : *servers) {
            // A non-object element rejects the whole key, while an object that gives no server is
            // only skipped: of three objects with one unreadable, the key keeps the other two in
            // order.
            if (!element.is_object()) {
                return nullptr;
            }
            if (auto server = VlessStaticNew::fromJson(element)) {
                key->vlessStatics.append(std::move(server));
            }
        }
    }
    return key;
}

bool VpnKeyNew::readsBackEqual(const json& j) {
    static constexpr std::array<const char*, 5> names{"id", "title", "subscriptionLink",
                                                      "vlessStatics", "overrideSni"};
    return JsonFields::hasExactly(j, names, [](size_t i, const json& value) {
        // The cases are positions in `names`: 2 is subscriptionLink and 3 is vlessStatics, so
        // reordering the names means renumbering the cases.
        switch (i) {
            case 2:
                return JsonFields::isTextOrNull(value);
            case 3:
                // A server fromJson drops or changes would not come back.
                return value.is_array() &&
                       std::all_of(value.begin(), value.end(), VlessStaticNew::readsBackEqual);
            default:
                return value.is_string();
        }
    });
}

QString VpnKeyNew::collectVlessStaticsToBase64() const {
    QStringList links;
    links.reserve(vlessStatics.size());
    for (const auto& s : vlessStatics) {
        links.append(s->staticLink);
    }
    // Base64 is plain ASCII, so Latin-1 loses nothing. Links "a" and "b" become "a\nb" and then
    // "YQpi".
    return QString::fromLatin1(links.join(QLatin1Char('\n')).toUtf8().toBase64());
}

bool VpnKeyNew::sameStoredFields(const VpnKeyNew& o) const {
    // Comparing the sizes first keeps the index into the other list in range in the loop below.
    if (id != o.id || title != o.title || subscriptionLink != o.subscriptionLink ||
        overrideSni != o.overrideSni || vlessStatics.size() != o.vlessStatics.size()) {
        return false;
    }
    for (qsizetype i = 0; i < vlessStatics.size(); ++i) {
        if (!vlessStatics[i]->sameStoredFields(*o.vlessStatics[i])) {
            return false;
        }
    }
    return true;
}
