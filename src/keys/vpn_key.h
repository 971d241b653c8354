#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

// The key record that older installations stored under "Vpn-keys". Read once, for the
// conversion to the current form; never written.
class VpnKey {
public:
    std::optional<QString> id;
    QString title;
    QString access;
    std::optional<QString> initIsAuto;
    std::optional<QString> initCurrentVlessStaticTitle;
    std::optional<QString> sni;
    std::optional<QString> base64;
    std::optional<QString> lastLocationWin;

    // None when the object breaks the legacy form.
    static std::optional<VpnKey> fromJson(const nlohmann::ordered_json& json);
};
