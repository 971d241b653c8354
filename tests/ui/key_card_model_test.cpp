// The key card's status rules without a widget: text, colour and flag in each situation.
#include <gtest/gtest.h>

#include "core/locale_custom.h"
#include "models/key_card_model.h"

namespace {

// The tag repeats the address, so the expected text is the same whichever of the two the model
// shows.
VlessStaticPtr server(const QString& address, std::optional<VlessLocationNew> location) {
    auto s = std::make_shared<VlessStaticNew>();
    s->address = address;
    s->tag = address;
    s->location = location;
    return s;
}

// One situation and what the card must show in it. The servers are given as small numbers because
// the shared pointers are made afresh for each case; pick() turns the numbers into them.
struct StatusCase {
    const char* name;
    int servers;  // 1: only `one`; 2: `finland` and `nowhere`
    bool connected;
    bool oneHasLocation;  // for the single-server key
    int pinned;           // 0 none, 1 finland, 2 nowhere (no location)
    int active;           // as pinned
    QString text;
    QString flag;
};

}  // namespace

TEST(KeyCardModel, TextAndFlagInEachSituation) {
    LocaleCustom locale;
    // The table holds English literals such as "disconnected", so the language must be set before
    // the first comparison.
    locale.changeLocale(locale.enLocale());
    const QString finlandFlag = VlessLocations::flagCircle(VlessLocationNew::finland);
    const QString germanyFlag = VlessLocations::flagCircle(VlessLocationNew::germany);
    const QString world = KeyCardModel::worldDisabled;
    const QString notFound = VlessLocations::notFoundFlagCircle;
    const StatusCase cases[] = {
        {"not connected", 2, false, true, 1, 1, "disconnected", world},
        {"not connected, one server", 1, false, true, 0, 0, "disconnected", world},
        {"one server wins over a pin", 1, true, true, 1, 1, "10.0.0.1", germanyFlag},
        {"one server without location", 1, true, false, 0, 0, "10.0.0.1", notFound},
        {"pinned server", 2, true, true, 1, 2, "10.0.0.2", finlandFlag},
        {"pinned server without location", 2, true, true, 2, 1, "10.0.0.3", world},
        {"active server", 2, true, true, 0, 1, "10.0.0.2", finlandFlag},
        {"active server without location", 2, true, true, 0, 2, "10.0.0.3", world},
        {"no answer from the balancer", 2, true, true, 0, 0, "servers are not available", notFound},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.name);
        const VlessStaticPtr one =
            server(QStringLiteral("10.0.0.1"),
                   c.oneHasLocation ? std::optional(VlessLocationNew::germany) : std::nullopt);
        const VlessStaticPtr finland =
            server(QStringLiteral("10.0.0.2"), VlessLocationNew::finland);
        const VlessStaticPtr nowhere = server(QStringLiteral("10.0.0.3"), std::nullopt);
        VpnKeyNew key;
        key.vlessStatics =
            c.servers == 1 ? QList<VlessStaticPtr>{one} : QList<VlessStaticPtr>{finland, nowhere};
        KeyLocations locations;
        locations.servers = key.vlessStatics;
        // Any number other than 1 or 2 gives a null pointer, which stands for no pin or no active
        // server. For the single-server key a pin of 1 names a server outside the key, to show
        // that it is ignored.
        const auto pick = [&](int which) {
            return which == 1 ? finland : which == 2 ? nowhere : VlessStaticPtr();
        };
        locations.pinned = pick(c.pinned);
        locations.active = pick(c.active);
        EXPECT_EQ(KeyCardModel::text(key, c.connected, locations, locale), c.text);
        EXPECT_EQ(KeyCardModel::flagCircle(key, c.connected, locations), c.flag);
    }
}

// Without a connection the colour is the same red whether or not the device is online. The values
// are ARGB, and the leading FF makes each of them opaque.
TEST(KeyCardModel, ColourOnlyMeansSomethingForTheConnectedKey) {
    const struct {
        bool connected;
        bool online;
        quint32 colour;
    } cases[] = {
        {true, true, 0xFF2FFF82},
        {true, false, 0xFFFFBB00},
        {false, true, 0xFFFF0000},
        {false, false, 0xFFFF0000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KeyCardModel::statusColor(c.connected, c.online), c.colour)
            << c.connected << c.online;
    }
}

TEST(KeyCardModel, BrokenRecordsGiveTheFallbacksNotACrash) {
    LocaleCustom locale;
    VpnKeyNew key;
    // A null entry still counts as one server, so this takes the single-server path, which must
    // check the pointer before reading its address.
    key.vlessStatics = {VlessStaticPtr()};
    KeyLocations none;
    EXPECT_EQ(KeyCardModel::text(key, true, none, locale), KeyCardModel::unknownAddress);
    EXPECT_EQ(KeyCardModel::flagCircle(key, true, none), VlessLocations::notFoundFlagCircle);
    // An empty list has no server to name, so the card gives the same message as when the balancer
    // has no answer.
    key.vlessStatics.clear();
    EXPECT_EQ(KeyCardModel::text(key, true, none, locale),
              locale.text(TextKey::serversNotAvailable));
}
