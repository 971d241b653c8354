#include <functional>

#include "connection/location_status.h"
#include "connection_provider_fixture.h"
#include "fakes/fake_http_server.h"

// The control channel as the location picker and the poll use it: real gRPC to the fake Xray.

using State = ConnectionProviderState;

namespace {

class XrayControlTest : public ConnectionProviderFixture {
protected:
    // Waits for the next two readings of the balancer, so the values shown come from Xray's
    // present state.
    bool pollTwice() {
        const auto readings = xrayCalls().count("GetBalancerInfo");
        const size_t notified = seen.size();
        return QTest::qWaitFor([&] { return xrayCalls().count("GetBalancerInfo") >= readings + 2; },
                               5000) &&
               QTest::qWaitFor([&] { return seen.size() > notified; }, 5000);
    }

    static bool eventually(const std::function<bool()>& condition) {
        return QTest::qWaitFor(condition, 5000);
    }

    static QStringList tagOrder(const KeyLocations& key) {
        QStringList tags;
        for (const auto& s : key.servers) {
            tags << s->tag;
        }
        return tags;
    }
};

}  // namespace

TEST_F(XrayControlTest, PingsAreHalvedExceptUnreachableAndSortedInThreeClasses) {
    // tag-3 is never measured.
    scriptXray(R"({"delays":[{"tag":"tag-0","delay":151},{"tag":"tag-1","delay":99999999},
                             {"tag":"tag-2","delay":0},{"tag":"tag-4","delay":40}],
                   "principleTarget":["tag-2"]})");
    auto& p = make(ConnectMode::vpn, std::chrono::milliseconds(100));
    const VpnKeyPtr key = makeKey({"Germany", "Finland", "Austria", "Sweden", "Norway"});
    connectAndSettle(key);
    ASSERT_EQ(p.state(), State::connect);
    const KeyLocations& shown = p.locationMonitor().locations();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !shown.servers.isEmpty() && shown.ping(*shown.servers.first()) == 0; }, 5000));
    EXPECT_EQ(tagOrder(p.locationMonitor().locations()),
              (QStringList{"tag-2", "tag-4", "tag-0", "tag-3", "tag-1"}));
    const auto ping = [&](const char* tag) {
        return p.locationMonitor().locations().ping(
            *LocationStatus::findByTag(LocationStatus::indexByTag(key->vlessStatics), tag));
    };
    EXPECT_EQ(ping("tag-0"), 75);
    EXPECT_EQ(ping("tag-1"), 99999999);
    EXPECT_EQ(ping("tag-3"), std::nullopt);
    EXPECT_EQ(ping("tag-4"), 20);

    // By title, and stored.
    p.locationMonitor().changeSortType(VlessSortType::byAlphabet);
    EXPECT_EQ(tagOrder(p.locationMonitor().locations()),
              (QStringList{"tag-2", "tag-1", "tag-0", "tag-4", "tag-3"}));
    EXPECT_EQ(Preferences().readVlessSortType(), VlessSortType::byAlphabet);
}

TEST_F(XrayControlTest, ActiveAndPinnedServersFollowTheBalancer) {
    scriptXray(R"({"principleTarget":["tag-2"]})");
    auto& p = make(ConnectMode::vpn, std::chrono::milliseconds(100));
    const VpnKeyPtr key = makeKey({"Germany", "Finland", "Austria"});
    connectAndSettle(key);
    ASSERT_EQ(p.state(), State::connect);
    EXPECT_TRUE(
        eventually([&] { return p.locationMonitor().locations().active == key->vlessStatics[2]; }));
    // The automatic first pin.
    EXPECT_TRUE(
        eventually([&] { return p.locationMonitor().locations().pinned == key->vlessStatics[0]; }));

    // A principal target of two tags names no server: the active one stays.
    scriptXray(R"({"principleTarget":["tag-0","tag-1"]})");
    ASSERT_TRUE(pollTwice());
    EXPECT_EQ(p.locationMonitor().locations().active, key->vlessStatics[2]);

    // Back to the balancer's own choice: the override is dropped.
    const int resetsBefore = TestEnv::readFile(libWin("fake_sing_box_deletes.txt")).toInt();
    p.locationMonitor().changeLocation(nullptr);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return xrayCalls().contains("OverrideBalancerTarget auto-leastping \n"); }, 5000));
    EXPECT_TRUE(eventually([&] { return p.locationMonitor().locations().pinned == nullptr; }));
    EXPECT_EQ(preferences.value(Preferences::keyLastTag), QString());
    // In VPN mode sing-box drops its connections so they reopen through the new choice.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return TestEnv::readFile(libWin("fake_sing_box_deletes.txt")).toInt() > resetsBefore;
        },
        5000));

    // A pinned target that is not a server of the key clears both.
    p.locationMonitor().changeLocation(key->vlessStatics[1]);
    EXPECT_TRUE(
        eventually([&] { return p.locationMonitor().locations().pinned == key->vlessStatics[1]; }));
    auto foreign = std::make_shared<VlessStaticNew>(*key->vlessStatics[1]);
    foreign->tag = QStringLiteral("renamed");
    p.locationMonitor().changeLocation(foreign);
    EXPECT_TRUE(eventually([&] {
        return !p.locationMonitor().locations().pinned && !p.locationMonitor().locations().active;
    }));
}

TEST_F(XrayControlTest, APinShowsOnceTheOverrideIsInWithoutWaitingForAPoll) {
    // The override answers late, and no poll comes to mend a reading taken before it was in.
    scriptXray(R"({"methodDelayMs":{"OverrideBalancerTarget":300}})");
    auto& p = make(ConnectMode::proxy);
    const VpnKeyPtr key = makeKey({"Germany", "Finland", "Austria"});
    connectAndSettle(key);
    ASSERT_EQ(p.state(), State::connect);
    // The automatic first pin, then one of the user's.
    EXPECT_TRUE(
        eventually([&] { return p.locationMonitor().locations().pinned == key->vlessStatics[0]; }));
    p.locationMonitor().changeLocation(key->vlessStatics[2]);
    EXPECT_TRUE(
        eventually([&] { return p.locationMonitor().locations().pinned == key->vlessStatics[2]; }));
}

TEST_F(XrayControlTest, ProxyModeResetsNoConnections) {
    auto& p = make(ConnectMode::proxy);
    const VpnKeyPtr key = simpleKey();
    connectAndSettle(key);
    ASSERT_EQ(p.state(), State::connect);
    p.locationMonitor().changeLocation(key->vlessStatics[1]);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return xrayCalls().contains("OverrideBalancerTarget auto-leastping tag-1\n"); },
        5000));
    EXPECT_FALSE(p.tunControllerPort());
    EXPECT_FALSE(QFile::exists(libWin("fake_sing_box_deletes.txt")));
}

TEST_F(XrayControlTest, AFailedConnectClearsTheKeptKeyAndNothingPollsOrNotifiesWhileDisconnected) {
    QFile::remove(libWin("xray"));
    auto& p = make(ConnectMode::proxy, std::chrono::milliseconds(50));
    const VpnKeyPtr key = simpleKey();
    // What an earlier connection of the key left behind.
    KeyLocations left;
    left.servers = key->vlessStatics;
    left.pings.insert(key->vlessStatics[0]->tag, 40);
    left.active = key->vlessStatics[0];
    left.pinned = key->vlessStatics[1];
    p.locationMonitor().setLocationsForTests(key->id, left);
    connectAndSettle(key);
    ASSERT_EQ(p.state(), State::disconnect);
    ASSERT_EQ(p.currentKey(), key);  // kept after the failed connect
    EXPECT_EQ(p.locationMonitor().locations().ping(*key->vlessStatics[0]), std::nullopt);
    EXPECT_EQ(p.locationMonitor().locations().active, nullptr);
    EXPECT_EQ(p.locationMonitor().locations().pinned, nullptr);

    // No poll runs while nothing is connected, so nothing redraws the screens: four of its
    // periods pass without a notification.
    EXPECT_FALSE(p.locationMonitor().pollTimer().isActive());
    const size_t idle = seen.size();
    QTest::qWait(200);
    EXPECT_EQ(seen.size(), idle);

    // Sorting while not connected only stores the choice; pinning does nothing.
    const size_t before = seen.size();
    p.locationMonitor().changeSortType(VlessSortType::byAlphabet);
    EXPECT_EQ(p.locationMonitor().sortType(), VlessSortType::byAlphabet);
    EXPECT_EQ(Preferences().readVlessSortType(), VlessSortType::byAlphabet);
    p.locationMonitor().changeLocation(key->vlessStatics[0]);
    EXPECT_EQ(seen.size(), before);
    EXPECT_FALSE(preferences.value(Preferences::keyLastTag));

    p.dispose();
    EXPECT_FALSE(p.locationMonitor().pollTimer().isActive());
}

// Each poll once looked every server of the answer up along the key's list: with 50,000
// servers the pings held the event loop for seconds, and a connectivity check under way
// meanwhile ran past its time limit although its server answered in time.
TEST_F(XrayControlTest, TheConnectivityCheckStaysOnlineWithAKeyOfFiftyThousandServers) {
    constexpr int servers = 50000;
    // The check's answer comes well after the pings', as a server across the network's does.
    FakeHttpServer check(FakeHttpServer::Scheme::http, [](const FakeHttpServer::Request&) {
        FakeHttpServer::Reply reply = FakeHttpServer::Reply::of(204, {});
        reply.delay = std::chrono::milliseconds(1000);
        return reply;
    });
    ASSERT_TRUE(check.listen());
    deployment.connectivityCheckUrl = check.url(QStringLiteral("/generate_204"));
    auto& p = make(ConnectMode::proxy, std::chrono::milliseconds(2000));
    QStringList titles;
    titles.reserve(servers);
    for (int i = 0; i < servers; ++i) {
        titles.append(QStringLiteral("Germany %1").arg(i));
    }
    const VpnKeyPtr key = makeKey(titles);
    QList<bool> online;
    const auto record = [&] {
        if (p.state() == State::connect && (!online.isEmpty() || p.locationMonitor().isOnline())) {
            online.append(p.locationMonitor().isOnline());
        }
    };
    QObject::connect(&p, &ConnectionProvider::changed, record);
    QObject::connect(&p.locationMonitor(), &LocationMonitor::changed, record);
    // The fake Xray reads a configuration of 50,000 outbounds before it serves.
    QCoro::waitFor(p.connect(key));
    ASSERT_TRUE(waitForState(State::connect, 60000));

    // Four checks, each beside a poll of the pings.
    ASSERT_TRUE(QTest::qWaitFor([&] { return check.repliesSent >= 4; }, 60000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.locationMonitor().isOnline(); }, 10000));
    EXPECT_GE(xrayCalls().count("GetOutboundStatus"), 4);
    EXPECT_EQ(p.locationMonitor().locations().pings.size(), servers);
    EXPECT_EQ(p.locationMonitor().locations().servers.size(), servers);
    EXPECT_FALSE(online.contains(false));
}
