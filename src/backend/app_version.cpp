/*
 * Turns one JSON version record into an AppVersion, accepting it whole or not at all. The helpers
 * look up a member and check its type, and throw with the member's name when it does not fit.
 * fromJson catches that, logs the reason and gives none, so callers see no exception and no
 * half-filled record.
 */
#include "backend/app_version.h"

#include <stdexcept>
#include <string>

#include "platform/console.h"

using json = nlohmann::json;

namespace {

// The reference points into the given object, so it is valid only as long as that object lives and
// is not changed.
const json& member(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) {
        throw std::runtime_error(std::string("missing \"") + key + "\"");
    }
    return *it;
}

QString text(const json& object, const char* key) {
    const json& value = member(object, key);
    if (!value.is_string()) {
        throw std::runtime_error(std::string("\"") + key + "\" is not a string");
    }
    return QString::fromStdString(value.get<std::string>());
}

bool flag(const json& object, const char* key) {
    const json& value = member(object, key);
    if (!value.is_boolean()) {
        throw std::runtime_error(std::string("\"") + key + "\" is not a bool");
    }
    return value.get<bool>();
}

}  // namespace

std::optional<AppVersion> AppVersion::fromJson(const json& value) {
    if (value.is_null()) {
        return std::nullopt;
    }
    try {
        if (!value.is_object()) {
            throw std::runtime_error("the record is not an object");
        }
        AppVersion record;
        record.version = text(value, "version");
        record.os = text(value, "os");
        const json& urls = member(value, "download_urls");
        if (!urls.is_array()) {
            throw std::runtime_error("\"download_urls\" is not a list");
        }
        // One entry of another type rejects the whole record, but an empty list is accepted.
        for (const json& url : urls) {
            if (!url.is_string()) {
                throw std::runtime_error("\"download_urls\" holds an entry that is not a string");
            }
            record.downloadUrls.append(QString::fromStdString(url.get<std::string>()));
        }
        // The flags have no fallback: a record without "is_beta", or with null there, is rejected
        // even when everything else fits.
        record.isStable = flag(value, "is_stable");
        record.hasBeta = flag(value, "has_beta");
        record.isBeta = flag(value, "is_beta");
        record.isForbidden = flag(value, "is_forbidden");
        record.isUndesired = flag(value, "is_undesired");
        record.isDeprecated = flag(value, "is_deprecated");
        // The one optional member: absent and null both leave the message unset, while a number or
        // a list still rejects the record.
        auto message = value.find("user_message");
        if (message != value.end() && !message->is_null()) {
            if (!message->is_string()) {
                throw std::runtime_error("\"user_message\" is not a string");
            }
            record.userMessage = QString::fromStdString(message->get<std::string>());
        }
        return record;
    } catch (const std::exception& e) {
        qCInfo(talvoBackend).noquote()
            << "ERROR: AppVersion.fromJson: " + QString::fromUtf8(e.what());
        return std::nullopt;
    }
}
