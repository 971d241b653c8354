/*
 * Writes one server's XHTTP settings as a JSON object and reads them back; members other than the
 * two it knows are ignored.
 */
#include "keys/xhttp_params.h"

#include "keys/json_fields.h"

nlohmann::ordered_json XhttpParams::toJson() const {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["mode"] = mode.toStdString();
    j["path"] = path.toStdString();
    return j;
}

std::optional<XhttpParams> XhttpParams::fromJson(const nlohmann::ordered_json& json) {
    if (!json.is_object()) {
        return std::nullopt;
    }
    auto mode = JsonFields::requiredText(json, "mode");
    auto path = JsonFields::requiredText(json, "path");
    // Both are needed, so a caller never gets half-filled settings.
    if (!mode || !path) {
        return std::nullopt;
    }
    return XhttpParams{*mode, *path};
}
