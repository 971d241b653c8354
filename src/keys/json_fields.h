#pragma once

#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>

// Small readers for the stored JSON: each says whether a member has the wanted form.
namespace JsonFields {

using json = nlohmann::ordered_json;

inline QString toQString(const json& j) {
    return QString::fromStdString(j.get<std::string>());
}

// A required string member; none when absent, null or of another type.
inline std::optional<QString> requiredText(const json& obj, const char* name) {
    auto it = obj.find(name);
    if (it == obj.end() || !it->is_string()) {
        return std::nullopt;
    }
    return toQString(*it);
}

enum class Optional { absent, value, wrongType };

// An optional string member: absent/null, a string, or something else.
inline Optional optionalText(const json& obj, const char* name, std::optional<QString>& out) {
    out.reset();
    auto it = obj.find(name);
    if (it == obj.end() || it->is_null()) {
        return Optional::absent;
    }
    if (!it->is_string()) {
        return Optional::wrongType;
    }
    out = toQString(*it);
    return Optional::value;
}

inline json textOrNull(const std::optional<QString>& value) {
    return value ? json(value->toStdString()) : json(nullptr);
}

}  // namespace JsonFields
