/*
 * Tests the rules that turn the core's reports into the state of a key's locations. Delays become
 * pings, pings or titles decide the order of the servers, and the balancer's report decides which
 * server is active and which is pinned. That state lives in a KeyLocations, which the functions
 * change in place and which can move over to an edited key by tag. The helpers build such a state
 * from short rows and reduce a server list to its tags for comparison.
 */
#include <gtest/gtest.h>

#include "connection/location_monitor.h"
#include "connection/location_status.h"

namespace {

// A row for keyWith. No ping means never measured, which is different from a ping of 0.
struct Server {
    QString tag;
    QString title;
    std::optional<int> ping;
};

// A key's servers in this order, with these pings.
KeyLocations keyWith(const QList<Server>& servers) {
    KeyLocations key;
    for (const Server& s : servers) {
        auto server = std::make_shared<VlessStaticNew>();
        server->tag = s.tag;
        // An empty title falls back to the tag, so tests that do not care about titles can leave
        // them out.
        server->title = s.title.isEmpty() ? s.tag : s.title;
        // An unmeasured server gets no entry in pings at all.
        if (s.ping) {
            key.pings.insert(s.tag, *s.ping);
        }
        key.servers.append(server);
    }
    return key;
}

Server server(const QString& tag, const QString& title = {},
              std::optional<int> ping = std::nullopt) {
    return {tag, title, ping};
}

QStringList tagsOf(const QList<VlessStaticPtr>& servers) {
    QStringList tags;
    for (const auto& s : servers) {
        tags << s->tag;
    }
    return tags;
}

}  // namespace

// The ping is half the delay, rounded down: 151 gives 75 and 1 gives 0. Only the exact value
// 99999999 is kept whole; 99999998 is halved like the rest.
TEST(LocationStatus, PingFromDelay) {
    const struct {
        qint64 delay;
        int ping;
    } cases[] = {
        {99999999, 99999999},  // unreachable is not halved
        {151, 75},
        {150, 75},
        {0, 0},
        {1, 0},
        {99999998, 49999999},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LocationStatus::pingFromDelay(c.delay), c.ping) << c.delay;
    }
}

// Nothing is rolled back on failure: "b" gets 75 from 151 and "a" stays unreachable, then
// "stranger" stops the list before "c" is read. A later call can still fill in "c".
TEST(LocationStatus, DelaysApplyInOrderUntilAnUnknownTag) {
    KeyLocations key = keyWith({server("a"), server("b"), server("c")});
    const Result<void> applied = LocationStatus::applyDelays(
        key, {{"b", 151}, {"a", 99999999}, {"stranger", 10}, {"c", 40}});
    EXPECT_FALSE(applied.has_value());
    EXPECT_FALSE(applied.error().text.isEmpty());
    EXPECT_EQ(key.ping(*key.servers[0]), 99999999);
    EXPECT_EQ(key.ping(*key.servers[1]), 75);
    EXPECT_EQ(key.ping(*key.servers[2]), std::nullopt);  // after the failure: not applied

    EXPECT_TRUE(LocationStatus::applyDelays(key, {{"c", 40}}).has_value());
    EXPECT_EQ(key.ping(*key.servers[2]), 20);
}

// A ping of 0 counts as measured and comes first. "slow" and "tie1" share 300 and keep their given
// order, as do the servers within the unmeasured and unreachable groups.
TEST(LocationStatus, ByPingOrdersMeasuredThenUnmeasuredThenUnreachable) {
    KeyLocations key =
        keyWith({server("down1", {}, 99999999), server("none1"), server("slow", {}, 300),
                 server("down2", {}, 99999999), server("fast", {}, 20), server("none2"),
                 server("tie1", {}, 300), server("zero", {}, 0)});
    LocationStatus::sortLocations(key, VlessSortType::byPing);
    EXPECT_EQ(tagsOf(key.servers),
              (QStringList{"zero", "fast", "slow", "tie1", "none1", "none2", "down1", "down2"}));
}

TEST(LocationStatus, ByAlphabetComparesCodeUnitsAndKeepsEqualTitlesInOrder) {
    KeyLocations key =
        keyWith({server("1", "germany"), server("2", "Netherlands"), server("3", "Finland"),
                 server("4", "Netherlands"), server("5", "Åland"), server("6", "austria")});
    LocationStatus::sortLocations(key, VlessSortType::byAlphabet);
    // Capitals sort before small letters, and "Å" (U+00C5) after both: Finland, the two
    // Netherlands as given, austria, germany, Åland.
    EXPECT_EQ(tagsOf(key.servers), (QStringList{"3", "2", "4", "6", "1", "5"}));
}

TEST(LocationStatus, BalancerInfo) {
    KeyLocations key = keyWith({server("a"), server("b"), server("c")});

    // One principal tag: that server is active; an override pins its server.
    EXPECT_TRUE(LocationStatus::applyBalancerInfo(key, {{"b"}, "c"}).has_value());
    EXPECT_EQ(key.active, key.servers[1]);
    EXPECT_EQ(key.pinned, key.servers[2]);

    // Two principal tags match no server ("a, c"): the previous active server stays.
    // An empty override means the balancer chooses by itself.
    EXPECT_EQ(LocationStatus::principalTargetText({"a", "c"}), QStringLiteral("a, c"));
    EXPECT_TRUE(LocationStatus::applyBalancerInfo(key, {{"a", "c"}, ""}).has_value());
    EXPECT_EQ(key.active, key.servers[1]);
    EXPECT_EQ(key.pinned, nullptr);

    // An override naming no server of the key clears both.
    const Result<void> unknown = LocationStatus::applyBalancerInfo(key, {{"a"}, "gone"});
    EXPECT_FALSE(unknown.has_value());
    EXPECT_FALSE(unknown.error().text.isEmpty());
    // "a" is a server of the key, yet it does not become active: the unknown override fails the
    // whole report.
    EXPECT_EQ(key.active, nullptr);
    EXPECT_EQ(key.pinned, nullptr);
}

TEST(KeyLocations, FollowsAReplacedKeyByTag) {
    KeyLocations shown = keyWith({server("a", {}, 10), server("b", {}, 99999999), server("c")});
    shown.active = shown.servers[1];
    shown.pinned = shown.servers[0];
    // The key store replaced the key: new server objects, "b" gone, "d" new, another order.
    VpnKeyNew edited;
    for (const char* tag : {"d", "c", "a"}) {
        auto s = std::make_shared<VlessStaticNew>();
        s->tag = QString::fromLatin1(tag);
        edited.vlessStatics.append(s);
    }
    shown.follow(edited);
    // Servers already shown keep their place, "a" before "c", although the edited key lists them
    // the other way round; the new "d" goes to the end.
    EXPECT_EQ(tagsOf(shown.servers), (QStringList{"a", "c", "d"}));
    // The list must hold the edited key's own objects, since active and pinned are compared by
    // pointer.
    EXPECT_EQ(shown.servers[0], edited.vlessStatics[2]);
    EXPECT_EQ(shown.ping(*shown.servers[0]), 10);
    // The ping of "b" goes with its server; "c" was never measured and "d" is new, so only the one
    // of "a" is left.
    EXPECT_EQ(shown.pings.size(), 1);
    EXPECT_EQ(shown.pinned, edited.vlessStatics[2]);
    // "b" was active and has no successor, so nothing is active, while the pin on "a" moved to its
    // new object.
    EXPECT_EQ(shown.active, nullptr);

    // The same objects again change nothing.
    shown.follow(edited);
    EXPECT_EQ(tagsOf(shown.servers), (QStringList{"a", "c", "d"}));
}

// An empty report gives false: no measurement is not the same as no answer. A delay of 0 counts as
// an answer.
TEST(LocationMonitor, EveryServerUnreachableOnlyWhenNoneAnswers) {
    const qint64 dead = VlessStaticNew::unreachablePing;
    const struct {
        QList<OutboundDelay> delays;
        bool none;
    } cases[] = {
        {{}, false},
        {{{"a", dead}}, true},
        {{{"a", dead}, {"b", dead}}, true},
        {{{"a", dead}, {"b", 120}}, false},
        {{{"a", 0}}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LocationMonitor::everyServerUnreachable(c.delays), c.none) << c.delays.size();
    }
}
