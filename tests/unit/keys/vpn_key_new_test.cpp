/*
 * Checks how server and key records are turned from JSON into objects and back, and which
 * malformed members cost a field, a server or the whole key. Two helpers build a valid record, and
 * the table-driven tests alter one part of it per row before handing it to fromJson. The
 * round-trip tests then compare toJson with the stored document, where member order and explicit
 * nulls count as content. The remaining tests pin the location table, the Base64 list of server
 * links and the reading of legacy records.
 */
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "keys/vless_location_new.h"
#include "keys/vpn_key.h"
#include "keys/vpn_key_new.h"

using json = nlohmann::ordered_json;

namespace {

// A server record with the members in the order in which toJson writes them. The round-trip tests
// depend on that order, since ordered_json keeps insertion order, so a member added here must go
// where the writer puts it.
json serverJson() {
    return json::parse(R"({
        "staticLink": "vless://id@h.example:443?type=tcp#Finland 1",
        "tag": "0b6e6c1e-31c8-4e4e-9d0a-5b7c5f0b1a11",
        "title": "Finland 1",
        "location": "Finland",
        "address": "h.example",
        "port": 443,
        "uuid": "id",
        "publicKey": "pbk",
        "shortId": "sid",
        "fingerprint": "chrome",
        "flow": "xtls-rprx-vision",
        "type": "tcp",
        "xhttpParams": null,
        "tags": ["Fast"]
    })");
}

// The argument becomes the value of vlessStatics whatever its type, so passing nullptr gives a key
// whose server list is present but null. The link starts as an explicit null, which the writer
// also produces for a key without a subscription.
json keyJson(json servers) {
    json k = json::object();
    k["id"] = "5f0c9f5e-1111-4a4a-8b8b-000000000001";
    k["title"] = "My VPN key";
    k["subscriptionLink"] = nullptr;
    k["vlessStatics"] = std::move(servers);
    k["overrideSni"] = "sni.example";
    return k;
}

}  // namespace

// Pins the numbers and texts at both ends of the table and at entries whose names don't follow the
// enumerator: czechRepublic is stored as "Czech", and Malta's picture is MaltaFix.webp. With 86
// entries counted from 0, the last index is 85.
TEST(VlessLocationNew, TableTextsAndPictures) {
    EXPECT_EQ(VlessLocations::all().size(), 86u);
    struct Case {
        VlessLocationNew value;
        int index;
        const char* location;
        const char* flag;
    } cases[] = {
        {VlessLocationNew::russia, 0, "Russia", "assets/flags/Russia.webp"},
        {VlessLocationNew::usa, 2, "USA", "assets/flags/USA.webp"},
        {VlessLocationNew::unitedKingdom, 25, "United Kingdom", "assets/flags/UnitedKingdom.webp"},
        {VlessLocationNew::uae, 51, "UAE", "assets/flags/UAE.webp"},
        {VlessLocationNew::czechRepublic, 63, "Czech", "assets/flags/Czech.webp"},
        {VlessLocationNew::malta, 70, "Malta", "assets/flags/MaltaFix.webp"},
        {VlessLocationNew::sanMarino, 79, "San Marino", "assets/flags/SanMarino.webp"},
        {VlessLocationNew::bosniaAndHerzegovina, 83, "Bosnia and Herzegovina",
         "assets/flags/BosniaandHerzegovina.webp"},
        {VlessLocationNew::nigeria, 85, "Nigeria", "assets/flags/Nigeria.webp"},
    };
    // The round picture has the same file name in a sibling folder: "assets/flags/USA.webp" gives
    // "assets/flags_circle/USA.webp". A flag renamed in one folder must therefore be renamed in
    // the other.
    for (const auto& c : cases) {
        EXPECT_EQ(VlessLocations::index(c.value), c.index);
        EXPECT_EQ(VlessLocations::location(c.value), QString::fromUtf8(c.location));
        EXPECT_EQ(VlessLocations::flag(c.value), QString::fromUtf8(c.flag));
        EXPECT_EQ(VlessLocations::flagCircle(c.value),
                  QString::fromUtf8(c.flag).replace(QStringLiteral("flags/"),
                                                    QStringLiteral("flags_circle/")));
        // The lookup must undo location(), because the text is what a stored server holds.
        EXPECT_EQ(VlessLocations::fromLocationText(VlessLocations::location(c.value)), c.value);
    }
}

// A server is rejected when a required member is missing, null or of the wrong type. Softer cases
// lose just the one field: an unknown location, parameters without a path, or null tags.
TEST(VlessStaticNew, ReadingRules) {
    struct Case {
        const char* name;
        const char* member;
        json value;  // discarded: remove the member
        bool kept;
    } cases[] = {
        {"port integer", "port", 8443, true},
        {"port as text", "port", "443", false},
        {"port as real", "port", 443.0, false},
        {"port null", "port", nullptr, false},
        {"port absent", "port", json::value_t::discarded, false},
        {"title absent", "title", json::value_t::discarded, false},
        {"tag null", "tag", nullptr, false},
        {"uuid number", "uuid", 5, false},
        {"location Czech", "location", "Czech", true},
        {"location lower case", "location", "finland", true},
        {"location long name", "location", "Czech Republic", true},
        {"location number", "location", 3, true},
        {"flow absent", "flow", json::value_t::discarded, true},
        {"flow number", "flow", 1, false},
        {"xhttp both", "xhttpParams", json{{"mode", "auto"}, {"path", "/p"}}, true},
        {"xhttp no path", "xhttpParams", json{{"mode", "auto"}}, true},
        {"xhttp text", "xhttpParams", "auto", false},
        {"xhttp array", "xhttpParams", json::array(), false},
        {"tags null", "tags", nullptr, true},
        {"tags with number", "tags", json::array({"a", 1}), false},
        {"tags text", "tags", "a", false},
    };
    for (const auto& c : cases) {
        json j = serverJson();
        // A discarded value stands for an absent member, which nullptr can't express because it is
        // stored as an explicit JSON null. The two are separate cases for the reader.
        if (c.value.is_discarded()) {
            j.erase(c.member);
        } else {
            j[c.member] = c.value;
        }
        auto s = VlessStaticNew::fromJson(j);
        EXPECT_EQ(s != nullptr, c.kept) << c.name;
        // Reached both for rows that expect a rejection and for a failed expectation above, which
        // doesn't stop the test; the field checks below would dereference null.
        if (!s) {
            continue;
        }
        const std::string name = c.name;
        // This exact name has to be tested before the prefix below, which it also matches and
        // which expects no location.
        if (name == "location Czech") {
            EXPECT_EQ(s->location, VlessLocationNew::czechRepublic);
        } else if (name.rfind("location", 0) == 0) {
            // Matching is exact: "finland" and "Czech Republic" are not table texts, and 3 is not
            // text. The server survives without a location.
            EXPECT_FALSE(s->location.has_value()) << c.name;
        } else if (name == "xhttp both") {
            EXPECT_EQ(s->xhttpParams, (XhttpParams{QStringLiteral("auto"), QStringLiteral("/p")}));
        } else if (name == "xhttp no path") {
            // A mode without a path drops the parameters as a whole, not just the missing half.
            EXPECT_FALSE(s->xhttpParams.has_value());
        } else if (name == "tags null") {
            EXPECT_TRUE(s->tags.isEmpty());
        } else if (name == "flow absent") {
            EXPECT_FALSE(s->flow.has_value());
        }
    }
}

// Broken servers are treated in two ways. An object that can't be read as a server is skipped and
// the key stays, but an element that isn't an object, such as "x", rejects the whole key along
// with its good server.
TEST(VpnKeyNew, ReadingRules) {
    struct Case {
        const char* name;
        const char* member;
        json value;
        bool kept;
        // Compared only for keys that were read; in rows that expect a rejection the 0 has no
        // effect.
        int servers;
    } cases[] = {
        {"valid", "title", "t", true, 1},
        {"id absent", "id", json::value_t::discarded, false, 0},
        {"title null", "title", nullptr, false, 0},
        {"sni number", "overrideSni", 1, false, 0},
        {"subscription absent", "subscriptionLink", json::value_t::discarded, true, 1},
        {"subscription number", "subscriptionLink", 1, false, 0},
        {"servers absent", "vlessStatics", json::value_t::discarded, true, 0},
        {"servers null", "vlessStatics", nullptr, true, 0},
        {"servers object", "vlessStatics", json::object(), false, 0},
        {"server not an object", "vlessStatics", json::array({serverJson(), "x"}), false, 0},
        {"only broken servers", "vlessStatics", json::array({json{{"tag", "x"}}, json::object()}),
         true, 0},
        {"one broken of two", "vlessStatics", json::array({serverJson(), json{{"port", "1"}}}),
         true, 1},
    };
    for (const auto& c : cases) {
        json j = keyJson(json::array({serverJson()}));
        if (c.value.is_discarded()) {
            j.erase(c.member);
        } else {
            j[c.member] = c.value;
        }
        auto key = VpnKeyNew::fromJson(j);
        ASSERT_EQ(key != nullptr, c.kept) << c.name;
        if (key) {
            EXPECT_EQ(key->vlessStatics.size(), c.servers) << c.name;
        }
    }
}

TEST(VpnKeyNew, RoundTripKeepsStoredFieldsAndOrder) {
    // The second server covers what the first doesn't: null location and flow, filled xhttpParams
    // and a non-ASCII title. Nulls must be written out again and not left out.
    json server2 = serverJson();
    server2["tag"] = "tag-2";
    server2["location"] = nullptr;
    server2["flow"] = nullptr;
    server2["type"] = "xhttp";
    server2["xhttpParams"] = json{{"mode", "auto"}, {"path", "/x"}};
    server2["title"] = "Сервер";
    json original = keyJson(json::array({serverJson(), server2}));
    original["subscriptionLink"] = "https://sub.example/k";

    auto key = VpnKeyNew::fromJson(original);
    ASSERT_TRUE(key);

    const json written = key->toJson();
    EXPECT_EQ(written.dump(), original.dump());  // member order and null members as stored
    // Going through text once more shows that the written form can itself be read, and the
    // comparison is by stored fields because the two keys are different objects.
    auto back = VpnKeyNew::fromJson(json::parse(written.dump()));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->sameStoredFields(*key));
}

// A loaded list is taken as it was read when this says so: it must never say yes for an object
// that would come back different, and should say yes for every form this program writes.
TEST(VpnKeyNew, ReadsBackEqualOnlyWhenTheRoundTripGivesTheSameObject) {
    const auto withServer = [](const std::function<void(json&)>& change) {
        json server = serverJson();
        change(server);
        return keyJson(json::array({server}));
    };
    // Same members and values, but with title ahead of id. The writer puts id first, so this
    // document would come back changed.
    json reordered = json::object();
    for (const char* name : {"title", "id", "subscriptionLink", "vlessStatics", "overrideSni"}) {
        reordered[name] = keyJson(json::array({serverJson()}))[name];
    }
    json withExtra = keyJson(json::array({serverJson()}));
    withExtra["future"] = 1;
    // Erasing the member and setting it to null are separate rows: both are read as an empty list,
    // which is written back as [], so neither returns as it was stored.
    json withoutServers = keyJson(json::array());
    withoutServers.erase("vlessStatics");
    json nullServers = keyJson(nullptr);
    json withLink = keyJson(json::array({serverJson(), serverJson()}));
    withLink["subscriptionLink"] = "https://sub.example/k";
    json linkNumber = keyJson(json::array());
    linkNumber["subscriptionLink"] = 5;

    // A false row is often still a readable key. "Atlantis", for instance, is read as no location,
    // and a server with port "443" is skipped, so the key loads but toJson gives a different
    // document. The two ports of 4294967296 and its negative lie outside a 32-bit int, where a
    // plain narrowing would turn them into 0.
    const struct {
        const char* name;
        json stored;
        bool readsBack;
    } cases[] = {
        {"as written", keyJson(json::array({serverJson()})), true},
        {"no servers", keyJson(json::array()), true},
        {"a subscription and two servers", withLink, true},
        {"no location, no flow, xhttp", withServer([](json& s) {
             s["location"] = nullptr;
             s["flow"] = nullptr;
             s["xhttpParams"] = json{{"mode", "auto"}, {"path", "/x"}};
         }),
         true},
        {"port read as unsigned", json::parse(keyJson(json::array({serverJson()})).dump()), true},
        {"negative port", withServer([](json& s) { s["port"] = -1; }), true},
        {"members in another order", reordered, false},
        {"a member more", withExtra, false},
        {"servers missing", withoutServers, false},
        {"servers null", nullServers, false},
        {"subscription link a number", linkNumber, false},
        {"unknown location", withServer([](json& s) { s["location"] = "Atlantis"; }), false},
        {"port as text", withServer([](json& s) { s["port"] = "443"; }), false},
        {"port as float", withServer([](json& s) { s["port"] = 443.0; }), false},
        {"port past int", withServer([](json& s) { s["port"] = 4294967296ULL; }), false},
        {"port below int", withServer([](json& s) { s["port"] = -4294967296LL; }), false},
        {"server member missing", withServer([](json& s) { s.erase("tags"); }), false},
        {"server title null", withServer([](json& s) { s["title"] = nullptr; }), false},
        {"tags with a number", withServer([](json& s) {
             s["tags"] = json::array({"a", 1});
         }),
         false},
        {"tags null", withServer([](json& s) { s["tags"] = nullptr; }), false},
        {"xhttp with a member more", withServer([](json& s) {
             s["xhttpParams"] = json{{"mode", "auto"}, {"path", "/x"}, {"extra", "y"}};
         }),
         false},
        {"xhttp path a number", withServer([](json& s) {
             s["xhttpParams"] = json{{"mode", "auto"}, {"path", 1}};
         }),
         false},
        {"a server that is not an object", keyJson(json::array({"x"})), false},
        {"not an object", json::array(), false},
    };
    // The quick answer and the real trip are checked against the same expectation, so a row can't
    // pass by agreeing with readsBackEqual alone. Equality of ordered_json objects compares
    // members in sequence, which is why the reordered row differs here too.
    for (const auto& c : cases) {
        EXPECT_EQ(VpnKeyNew::readsBackEqual(c.stored), c.readsBack) << c.name;
        const auto key = VpnKeyNew::fromJson(c.stored);
        EXPECT_EQ(key && key->toJson() == c.stored, c.readsBack) << c.name;
    }
}

// Links are joined with one newline between them and none after the last, then encoded as UTF-8
// before Base64. A key without servers gives an empty string.
TEST(VpnKeyNew, CollectsServerLinksToBase64) {
    VpnKeyNew key;
    EXPECT_EQ(key.collectVlessStaticsToBase64(), QString());
    for (const char* link : {"vless://a@h:1#Финляндия", "vless://b@h:2"}) {
        auto s = std::make_shared<VlessStaticNew>();
        // Nothing but the link is filled in, so the result can't depend on the other fields.
        s->staticLink = QString::fromUtf8(link);
        key.vlessStatics.append(s);
    }
    const QByteArray decoded = QByteArray::fromBase64(key.collectVlessStaticsToBase64().toLatin1());
    EXPECT_EQ(QString::fromUtf8(decoded), QStringLiteral("vless://a@h:1#Финляндия\nvless://b@h:2"));
}

// A legacy record needs its access member, while id may be null. An optional member of the wrong
// type still rejects the record, as the numeric sni shows.
TEST(VpnKey, LegacyRecord) {
    auto full = VpnKey::fromJson(json::parse(
        R"({"id": null, "title": "Old", "access": "vless://x", "base64": "YQ==", "sni": "s"})"));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->title, QStringLiteral("Old"));
    EXPECT_EQ(full->access, QStringLiteral("vless://x"));
    EXPECT_EQ(full->base64, QStringLiteral("YQ=="));
    EXPECT_FALSE(full->id.has_value());
    EXPECT_FALSE(VpnKey::fromJson(json::parse(R"({"title": "Old"})")));
    EXPECT_FALSE(VpnKey::fromJson(json::parse(R"({"title": "Old", "access": "a", "sni": 3})")));
}
