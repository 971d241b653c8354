/*
 * Turns a server entry into JSON and back, and tells whether stored JSON would come through that
 * round trip unchanged. toJson writes fourteen members in a fixed order, with null for a missing
 * location, flow or xhttpParams. fromJson looks members up by name and is more lenient, while
 * readsBackEqual accepts only the shape and order that toJson produces. A new stored field has to
 * be added to these three and to sameStoredFields.
 */
#include "keys/vless_static_new.h"

#include <algorithm>
#include <limits>

#include "keys/json_fields.h"

using JsonFields::json;

json VlessStaticNew::toJson() const {
    // This json type keeps members in the order they are inserted, so the order of the assignments
    // is the stored order, which readsBackEqual compares name by name.
    json j = json::object();
    j["staticLink"] = staticLink.toStdString();
    j["tag"] = tag.toStdString();
    j["title"] = title.toStdString();
    // Stored as display text such as "United Kingdom", not as a number, so reordering the table
    // leaves stored entries readable; changing a country's text does not.
    j["location"] =
        location ? json(VlessLocations::location(*location).toStdString()) : json(nullptr);
    j["address"] = address.toStdString();
    j["port"] = port;
    j["uuid"] = uuid.toStdString();
    j["publicKey"] = publicKey.toStdString();
    j["shortId"] = shortId.toStdString();
    j["fingerprint"] = fingerprint.toStdString();
    j["flow"] = JsonFields::textOrNull(flow);
    j["type"] = type.toStdString();
    j["xhttpParams"] = xhttpParams ? xhttpParams->toJson() : json(nullptr);
    json tagList = json::array();
    for (const QString& t : tags) {
        tagList.push_back(t.toStdString());
    }
    j["tags"] = std::move(tagList);
    return j;
}

// Gives nullptr as soon as a member has an unusable form, dropping the half-filled entry. Unknown
// extra members are ignored, and the order of members does not matter here.
std::shared_ptr<VlessStaticNew> VlessStaticNew::fromJson(const json& j) {
    if (!j.is_object()) {
        return nullptr;
    }
    auto s = std::make_shared<VlessStaticNew>();
    // Pairs each member name with the field it fills, so one loop applies the same rule to them:
    // the member must be present and a string, though it may be empty.
    const struct {
        const char* name;
        QString* target;
    } required[] = {{"staticLink", &s->staticLink},
                    {"tag", &s->tag},
                    {"title", &s->title},
                    {"address", &s->address},
                    {"uuid", &s->uuid},
                    {"publicKey", &s->publicKey},
                    {"shortId", &s->shortId},
                    {"fingerprint", &s->fingerprint},
                    {"type", &s->type}};
    for (const auto& field : required) {
        auto value = JsonFields::requiredText(j, field.name);
        if (!value) {
            return nullptr;
        }
        *field.target = *value;
    }

    // Only a JSON integer is a port: 443.0 and "443" are not.
    auto port = j.find("port");
    if (port == j.end() || !port->is_number_integer()) {
        return nullptr;
    }
    const auto portValue = port->get<long long>();
    // Checked before the cast, which could otherwise change the number: 2147483648 does not fit an
    // int and gives nullptr.
    if (portValue < std::numeric_limits<int>::min() ||
        portValue > std::numeric_limits<int>::max()) {
        return nullptr;
    }
    s->port = static_cast<int>(portValue);

    // An unknown or non-text location is no location, not an error.
    auto location = j.find("location");
    if (location != j.end() && location->is_string()) {
        s->location = VlessLocations::fromLocationText(JsonFields::toQString(*location));
    }

    // Absent and null both leave flow without a value; an empty string is kept as a value, and
    // toJson writes it back as "" rather than null.
    if (JsonFields::optionalText(j, "flow", s->flow) == JsonFields::Optional::wrongType) {
        return nullptr;
    }

    auto xhttp = j.find("xhttpParams");
    if (xhttp != j.end() && !xhttp->is_null()) {
        if (!xhttp->is_object()) {
            return nullptr;
        }
        s->xhttpParams = XhttpParams::fromJson(*xhttp);
    }

    auto tags = j.find("tags");
    if (tags != j.end() && !tags->is_null()) {
        if (!tags->is_array()) {
            return nullptr;
        }
        // One element that is not a string rejects the whole entry instead of being left out.
        for (const auto& t : *tags) {
            if (!t.is_string()) {
                return nullptr;
            }
            s->tags.append(JsonFields::toQString(t));
        }
    }
    return s;
}

// Stricter than fromJson, because some input is readable yet would be written differently. An
// object without "flow" reads well, but toJson would add "flow": null, so the answer here is
// false; the same goes for "tags": null, which would come back as an empty array.
bool VlessStaticNew::readsBackEqual(const json& j) {
    // Must match the order of assignments in toJson. The case numbers below are positions in this
    // list, so inserting a name shifts them: 3 is location, 5 port, 10 flow, 12 xhttpParams and 13
    // tags.
    static constexpr std::array<const char*, 14> names{
        "staticLink", "tag",     "title",       "location", "address", "port",        "uuid",
        "publicKey",  "shortId", "fingerprint", "flow",     "type",    "xhttpParams", "tags"};
    static constexpr std::array<const char*, 2> xhttpNames{"mode", "path"};
    return JsonFields::hasExactly(j, names, [](size_t i, const json& value) {
        switch (i) {
            case 3:
                // A location this program does not know reads as none.
                return value.is_null() || (value.is_string() && VlessLocations::fromLocationText(
                                                                    JsonFields::toQString(value)));
            case 5:
                // Compared as unsigned, since a value too large for long long could turn negative
                // when converted and seem to fit. Signed numbers go on to the test below.
                if (value.is_number_unsigned()) {
                    return value.get<unsigned long long>() <=
                           static_cast<unsigned long long>(std::numeric_limits<int>::max());
                }
                return value.is_number_integer() &&
                       value.get<long long>() >= std::numeric_limits<int>::min() &&
                       value.get<long long>() <= std::numeric_limits<int>::max();
            case 10:
                return JsonFields::isTextOrNull(value);
            case 12:
                return value.is_null() ||
                       JsonFields::hasExactly(value, xhttpNames, [](size_t, const json& member) {
                           return member.is_string();
                       });
            case 13:
                return value.is_array() &&
                       std::all_of(value.begin(), value.end(),
                                   [](const json& tag) { return tag.is_string(); });
            default:
                return value.is_string();
        }
    });
}

// Compares the same fourteen fields that toJson writes. A flow with no value differs from an empty
// one, just as null differs from "" in the JSON.
bool VlessStaticNew::sameStoredFields(const VlessStaticNew& o) const {
    return staticLink == o.staticLink && tag == o.tag && title == o.title &&
           location == o.location && address == o.address && port == o.port && uuid == o.uuid &&
           publicKey == o.publicKey && shortId == o.shortId && fingerprint == o.fingerprint &&
           flow == o.flow && type == o.type && xhttpParams == o.xhttpParams && tags == o.tags;
}
