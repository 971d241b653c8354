// The command-line client on the real Xray in proxy mode, against real servers.
#include <signal.h>

#include "connection/connection_provider.h"
#include "real_cores_fixture.h"

namespace {

// Adds nothing to the fixture: it gives the tests their suite name, and SetUp() skips them where
// the cores are missing.
class ProxyMode : public RealCoresFixture {};

}  // namespace

// One session goes through connect, pin, auto and quit. carrier() is asked after each change
// because the echo names the server that really carried the request, whatever the client's events
// claim.
TEST_F(ProxyMode, CarriesTrafficThroughTheChosenServerPinsAndHandsBack) {
    // The third server has index 2 and so gets XHTTP, which puts both transports into one key.
    const QString id =
        startServersAndStoreKey({QStringLiteral("Finland 1"), QStringLiteral("Germany 2"),
                                 QStringLiteral("Netherlands 3")});
    ASSERT_FALSE(id.isEmpty());
    auto cli = connect(id, {QStringLiteral("--mode"), QStringLiteral("proxy")});

    // Connected, online, and Xray's observatory has measured every server through itself.
    const json settled = cli->waitFor(
        [](const json& e) {
            // allMeasured() comes first and turns away other events, so the two keys after it are
            // read only from a locations event.
            return allMeasured(e) && e["online"] == true && e["active"].is_string();
        },
        30000);
    ASSERT_FALSE(settled.empty()) << (cli->events().empty() ? "" : cli->events().back().dump())
                                  << cli->standardError().toStdString();
    EXPECT_EQ(cli->states(), (std::vector<std::string>{"connecting", "connect"}));

    // The delays are the servers' own: each answers the probe 60 ms after the one before.
    const json& measured = settled["servers"];
    // Only the order is compared, not the milliseconds. The indexes rely on the event listing the
    // servers in the order of the key's links.
    EXPECT_LT(measured[0]["ping"], measured[1]["ping"]) << settled.dump();
    EXPECT_LT(measured[1]["ping"], measured[2]["ping"]) << settled.dump();
    // The request through the desktop's proxy comes out of the server the balancer chose (the
    // first connect pins it, as the fastest).
    EXPECT_EQ(settled["active"], measured[0]["tag"]) << settled.dump();
    EXPECT_EQ(carrier().toStdString(), "Finland 1");

    // A pinned server carries the next request; "auto" hands the choice back to the balancer.
    json other;
    // There is no break, so the last server that is not active wins: with Finland 1 active that is
    // Netherlands 3, and the next request tests XHTTP.
    for (const json& server : settled["servers"]) {
        if (server["tag"] != settled["active"]) {
            other = server["tag"];
        }
    }
    // The position sent() returns is passed to waitFor(), so that an event from before the command
    // is not taken for its answer.
    size_t since = cli->sent("pin " + QByteArray::fromStdString(other.get<std::string>()));
    // Xray's balancer keeps naming its own choice as the principal target beside the override.
    const json pinned = cli->waitFor(
        [&](const json& e) { return isLocations(e) && e["pinned"] == other; }, 15000, since);
    ASSERT_FALSE(pinned.empty()) << cli->events().back().dump();
    EXPECT_EQ(carrier(), titleOf(pinned, other));
    since = cli->sent("auto");
    const json automatic = cli->waitFor(
        [&](const json& e) {
            // The balancer may choose any server here; the check below is that the one it names is
            // the one that carries.
            return isLocations(e) && e["pinned"].is_null() && e["active"].is_string();
        },
        15000, since);
    ASSERT_FALSE(automatic.empty());
    EXPECT_EQ(carrier(), titleOf(automatic, automatic["active"]));

    // Each server was reached with the key's mask.
    for (const auto& server : servers) {
        const QStringList names = server->serverNamesSeen();
        // Needed beside the next check, which compares two counts and would pass with 0 == 0 on an
        // empty list.
        EXPECT_FALSE(names.isEmpty()) << server->name().toStdString();
        EXPECT_EQ(names.filter(QStringLiteral("www.talvo.test")).size(), names.size())
            << names.join(QLatin1Char(',')).toStdString();
    }

    cli->send("quit");
    // The exit is awaited first, since the proxy and the cores are looked at as the client left
    // them.
    EXPECT_EQ(cli->waitForExit(), 0);
    EXPECT_FALSE(desktopProxy().has_value());
    EXPECT_TRUE(FakeCores::runningCores().isEmpty());
}

// Links are often written with the server name last, right before the title.
TEST_F(ProxyMode, AKeyWhoseLinkEndsWithItsServerNameConnectsWithThatName) {
    // The server is set up by hand, not with startServersAndStoreKey(), because the link must be
    // edited before it is stored.
    RealityServer::Options options;
    options.name = QStringLiteral("Finland 1");
    servers.push_back(std::make_unique<RealityServer>(options));
    ASSERT_EQ(servers.back()->start(), QString());
    QString link = servers.back()->link();
    const QString sni = QStringLiteral("&sni=") + options.sni;
    ASSERT_TRUE(link.contains(sni)) << link.toStdString();
    link.remove(sni).insert(link.indexOf(QLatin1Char('#')), sni);
    const CliRun added = runCli({"keys", "add", link});
    ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();

    auto cli = connect(added.out.trimmed(), {QStringLiteral("--mode"), QStringLiteral("proxy")});
    const json online = cli->waitFor(
        [](const json& e) { return e["online"] == true || e["event"] == "error"; }, 30000);
    ASSERT_EQ(online.value("online", false), true) << online.dump();
    EXPECT_EQ(carrier().toStdString(), "Finland 1");
    const QStringList names = servers.back()->serverNamesSeen();
    EXPECT_FALSE(names.isEmpty());
    for (const QString& name : names) {
        EXPECT_EQ(name.toStdString(), options.sni.toStdString());
    }
    cli->send("quit");
    EXPECT_EQ(cli->waitForExit(), 0);
}

TEST_F(ProxyMode, AStoppedServerIsMarkedAndTheBalancerMovesOn) {
    // The probe delays are 0, 60 and 120 ms, so Germany 2 is the fastest once Finland 1 is gone.
    const QString id = startServersAndStoreKey(
        {QStringLiteral("Finland 1"), QStringLiteral("Germany 2"), QStringLiteral("Japan 3")});
    auto cli = connect(id, {QStringLiteral("--mode"), QStringLiteral("proxy")});
    // Waits for the pin as well, because the case is about losing the very server that is pinned.
    const json settled = cli->waitFor(
        [](const json& e) { return allMeasured(e) && e["pinned"].is_string(); }, 30000);
    ASSERT_FALSE(settled.empty()) << cli->standardError().toStdString();
    // The first connect pins the fastest, Finland.
    const json finland = settled["servers"][0]["tag"];
    ASSERT_EQ(settled["pinned"], finland) << settled.dump();

    servers[0]->stop();
    // The observatory probes once a minute: by the next round Finland is unreachable.
    const json marked = cli->waitFor(
        [&](const json& e) {
            // Other events give an empty array, so the loop is skipped and the wait goes on.
            for (const json& server : isLocations(e) ? e["servers"] : json::array()) {
                if (server["tag"] == finland) {
                    // The exact number the client must report for the dead server; allMeasured()
                    // would refuse it, as it accepts 5000 at most.
                    return server["ping"] == 99999999;
                }
            }
            return false;
        },
        90000);
    ASSERT_FALSE(marked.empty()) << cli->events().back().dump();
    // The pin outlives the outage: traffic fails rather than moving to another server unasked.
    EXPECT_EQ(marked["pinned"], finland);
    // carrier() puts its failure texts in parentheses, so this accepts a network error as well as
    // a missing answer.
    EXPECT_TRUE(carrier().startsWith(QLatin1Char('('))) << "the pinned server carries nothing";

    // Back to automatic: the balancer takes the fastest server that is left.
    const size_t since = cli->sent("auto");
    const json moved = cli->waitFor(
        [&](const json& e) {
            // Passes over events that still name Finland as the balancer's choice.
            return isLocations(e) && e["pinned"].is_null() && e["active"].is_string() &&
                   e["active"] != finland;
        },
        15000, since);
    ASSERT_FALSE(moved.empty()) << cli->events().back().dump();
    EXPECT_EQ(titleOf(moved, moved["active"]).toStdString(), "Germany 2");
    EXPECT_EQ(carrier().toStdString(), "Germany 2");
    cli->send("quit");
    EXPECT_EQ(cli->waitForExit(), 0);
}

TEST_F(ProxyMode, AKilledXrayEndsTheConnectionAndLeavesNothingSet) {
    const QString id = startServersAndStoreKey({QStringLiteral("Finland 1")});
    // Read before connecting, to show at the end that the crash left the stored keys alone.
    const std::optional<QString> keysBefore = Preferences().value(Preferences::keyVpnKeysNew);
    auto cli = connect(id, {QStringLiteral("--mode"), QStringLiteral("proxy")});
    ASSERT_FALSE(cli->waitFor(allMeasured, 30000).empty()) << cli->standardError().toStdString();
    // Without this the later check that no proxy is set would prove nothing.
    ASSERT_TRUE(desktopProxy().has_value());
    const QList<qint64> cores = FakeCores::runningCores();
    // Proxy mode runs a single core, so cores[0] is certain to be the Xray to kill.
    ASSERT_EQ(cores.size(), 1);

    ::kill(pid_t(cores[0]), SIGKILL);
    const json error = cli->waitFor([](const json& e) { return e["event"] == "error"; }, 15000);
    EXPECT_TRUE(QString::fromStdString(error.value("message", ""))
                    .startsWith(QStringLiteral("Xray error: xray ended: killed by signal 9")))
        << error.dump();
    EXPECT_FALSE(cli->waitForState("disconnect").empty());
    // 1 after a failure, where "quit" gives 0.
    EXPECT_EQ(cli->waitForExit(), 1);
    EXPECT_FALSE(desktopProxy().has_value());
    EXPECT_TRUE(FakeCores::runningCores().isEmpty());
    EXPECT_EQ(Preferences().value(Preferences::keyVpnKeysNew), keysBefore);
}

TEST_F(ProxyMode, AServerWithAnotherRealityKeyFailsWithATextNotAHang) {
    RealityServer::Options options;
    options.name = QStringLiteral("Finland 1");
    // The server starts and the key is stored normally, since the mismatch shows only when the
    // client connects.
    options.wrongKeyInLink = true;
    servers.push_back(std::make_unique<RealityServer>(options));
    ASSERT_EQ(servers.back()->start(), QString());
    const CliRun added = runCli({"keys", "add", servers.back()->link()});
    ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();
    auto cli = connect(added.out.trimmed(), {QStringLiteral("--mode"), QStringLiteral("proxy")});
    const json error = cli->waitFor([](const json& e) { return e["event"] == "error"; }, 30000);
    // The whole text is compared, so a general timeout or another Xray error does not pass for a
    // refused key.
    EXPECT_EQ(QString::fromStdString(error.value("message", "")),
              ConnectionProvider::xrayError + ConnectionProvider::keyRefusedText)
        << cli->events().back().dump();
    EXPECT_EQ(cli->waitForExit(), 1);
    EXPECT_FALSE(desktopProxy().has_value());
    EXPECT_TRUE(FakeCores::runningCores().isEmpty());
}
