#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

// The XHTTP transport settings of one server.
struct XhttpParams {
    QString mode;
    QString path;

    bool operator==(const XhttpParams&) const = default;

    nlohmann::ordered_json toJson() const;
    // None unless both members are strings.
    static std::optional<XhttpParams> fromJson(const nlohmann::ordered_json& json);
};
