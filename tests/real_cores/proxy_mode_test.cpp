// The command-line client on the real Xray in proxy mode, against three real servers.
#include "real_cores_fixture.h"

namespace {

class ProxyMode : public RealCoresFixture {};

}  // namespace

TEST_F(ProxyMode, CarriesTrafficThroughTheChosenServerPinsAndHandsBack) {
    const QString id =
        startServersAndStoreKey({QStringLiteral("Finland 1"), QStringLiteral("Germany 2"),
                                 QStringLiteral("Netherlands 3")});
    ASSERT_FALSE(id.isEmpty());
    auto cli = connect(id, {QStringLiteral("--mode"), QStringLiteral("proxy")});

    // Connected, online, and Xray's observatory has measured every server through itself.
    const json settled = cli->waitFor(
        [](const json& e) {
            return allMeasured(e) && e["online"] == true && e["active"].is_string();
        },
        30000);
    ASSERT_FALSE(settled.empty()) << (cli->events().empty() ? "" : cli->events().back().dump())
                                  << cli->standardError().toStdString();
    EXPECT_EQ(cli->states(), (std::vector<std::string>{"connecting", "connect"}));

    // The delays are the servers' own: each answers the probe 60 ms after the one before.
    const json& measured = settled["servers"];
    EXPECT_LT(measured[0]["ping"], measured[1]["ping"]) << settled.dump();
    EXPECT_LT(measured[1]["ping"], measured[2]["ping"]) << settled.dump();
    // The request through the desktop's proxy comes out of the server the balancer chose (the
    // first connect pins it, as the fastest).
    EXPECT_EQ(settled["active"], measured[0]["tag"]) << settled.dump();
    EXPECT_EQ(carrier().toStdString(), "Finland 1");

    // A pinned server carries the next request; "auto" hands the choice back to the balancer.
    json other;
    for (const json& server : settled["servers"]) {
        if (server["tag"] != settled["active"]) {
            other = server["tag"];
        }
    }
    cli->send("pin " + QByteArray::fromStdString(other.get<std::string>()));
    // Xray's balancer keeps naming its own choice as the principal target beside the override.
    const json pinned =
        cli->waitFor([&](const json& e) { return isLocations(e) && e["pinned"] == other; }, 15000);
    ASSERT_FALSE(pinned.empty()) << cli->events().back().dump();
    EXPECT_EQ(carrier(), titleOf(pinned, other));
    cli->send("auto");
    const json automatic = cli->waitFor(
        [&](const json& e) {
            return isLocations(e) && e["pinned"].is_null() && e["active"].is_string();
        },
        15000);
    ASSERT_FALSE(automatic.empty());
    EXPECT_EQ(carrier(), titleOf(automatic, automatic["active"]));

    // Each server was reached with the key's mask.
    for (const auto& server : servers) {
        const QStringList names = server->serverNamesSeen();
        EXPECT_FALSE(names.isEmpty()) << server->name().toStdString();
        EXPECT_EQ(names.filter(QStringLiteral("www.talvo.test")).size(), names.size())
            << names.join(QLatin1Char(',')).toStdString();
    }

    cli->send("quit");
    EXPECT_EQ(cli->waitForExit(), 0);
    EXPECT_FALSE(desktopProxy().has_value());
    EXPECT_TRUE(FakeCores::runningCores().isEmpty());
}
