#pragma once

#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>

// One version record of the version-check answer.
class AppVersion {
public:
    QString version;
    QString os;
    QStringList downloadUrls;
    bool isStable = false;
    bool hasBeta = false;
    bool isBeta = false;
    bool isForbidden = false;
    bool isUndesired = false;
    bool isDeprecated = false;
    std::optional<QString> userMessage;

    // Null gives none. A record with a member missing or of another type is none too; the
    // reason goes to the developer console.
    static std::optional<AppVersion> fromJson(const nlohmann::json& value);
};
