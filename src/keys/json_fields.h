#pragma once

#include <QString>
#include <QStringList>
#include <array>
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

// The members of `obj` are exactly `names`, in this order; `fits(i, value)` says whether the
// i-th member's value has the form wanted.
template <size_t N, typename Fits>
bool hasExactly(const json& obj, const std::array<const char*, N>& names, Fits fits) {
    if (!obj.is_object() || obj.size() != N) {
        return false;
    }
    size_t i = 0;
    for (auto it = obj.begin(); it != obj.end(); ++it, ++i) {
        if (it.key() != names[i] || !fits(i, it.value())) {
            return false;
        }
    }
    return true;
}

inline bool isTextOrNull(const json& value) {
    return value.is_string() || value.is_null();
}

inline json textOrNull(const std::optional<QString>& value) {
    return value ? json(value->toStdString()) : json(nullptr);
}

}  // namespace JsonFields
