/*
 * Turns a legacy JSON key record into a VpnKey, all or nothing: without a title or access there is
 * no key.
 */
#include "keys/vpn_key.h"

#include "keys/json_fields.h"

std::optional<VpnKey> VpnKey::fromJson(const nlohmann::ordered_json& j) {
    if (!j.is_object()) {
        return std::nullopt;
    }
    VpnKey key;
    auto title = JsonFields::requiredText(j, "title");
    auto access = JsonFields::requiredText(j, "access");
    if (!title || !access) {
        return std::nullopt;
    }
    key.title = *title;
    key.access = *access;
    // The targets point into the local key, so it must stay in place until the loop has filled
    // them.
    const struct {
        const char* name;
        std::optional<QString>* target;
    } optional[] = {{"id", &key.id},
                    {"initIsAuto", &key.initIsAuto},
                    {"initCurrentVlessStaticTitle", &key.initCurrentVlessStaticTitle},
                    {"sni", &key.sni},
                    {"base64", &key.base64},
                    {"lastLocationWin", &key.lastLocationWin}};
    for (const auto& field : optional) {
        // Only wrongType refuses the record; fields already filled are dropped with the local key.
        if (JsonFields::optionalText(j, field.name, *field.target) ==
            JsonFields::Optional::wrongType) {
            return std::nullopt;
        }
    }
    return key;
}
