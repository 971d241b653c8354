// The command-line client in VPN mode: the real sing-box with its TUN device in a network
// namespace of the test's own, in front of the real Xray and real servers on a host behind it.
#include <signal.h>

#include "real_cores_fixture.h"
#include "test_networks.h"

namespace {

const QString hostScript = QStringLiteral(TALVO_SOURCE_DIR "/tests/fakes/netns_host.py");

class VpnMode : public RealCoresFixture {
protected:
    void SetUp() override {
        RealCoresFixture::SetUp();
        if (IsSkipped()) {
            return;
        }
        if (const QString why = networks.make(); !why.isEmpty()) {
            GTEST_SKIP() << "VPN mode " << why.toStdString();
        }
        // A host the client's namespace reaches straight over its default route, on both
        // families, that notes every connection that arrives.
        directLog = QDir(TestEnv::dir()).filePath(QStringLiteral("direct.log"));
        const QStringList serve = networks.inHosts() + QStringList{QStringLiteral("python3"),
                                                                   hostScript,
                                                                   QStringLiteral("serve"),
                                                                   QStringLiteral("--bind"),
                                                                   TestNetworks::directV4,
                                                                   QStringLiteral("--bind"),
                                                                   TestNetworks::directV6,
                                                                   QStringLiteral("--log"),
                                                                   directLog};
        direct.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        direct.start(serve.first(), serve.mid(1));
        ASSERT_TRUE(direct.waitForReadyRead(15000));
        directPort = json::parse(direct.readLine().toStdString()).value("port", 0);
        // The client's own check goes to that host too: through the tunnel it is answered by
        // the servers' echo, and straight it would be seen arriving.
        deploymentPath = TestEnv::writeFile(
            QStringLiteral("vpn-deployment.json"),
            QByteArray::fromStdString(
                json{{"connectivityCheckUrl", directUrl(4, "/generate_204").toStdString()}}
                    .dump()));
    }

    void TearDown() override {
        if (direct.state() != QProcess::NotRunning) {
            direct.closeWriteChannel();
            direct.waitForFinished(3000);
        }
    }

    QString directUrl(int family, const char* path) const {
        return QStringLiteral("http://%1:%2%3")
            .arg(family == 4 ? QString::fromLatin1(TestNetworks::directV4)
                             : QStringLiteral("[%1]").arg(TestNetworks::directV6))
            .arg(directPort)
            .arg(QString::fromLatin1(path));
    }

    // The servers on the hosts' namespace, behind the client's only route.
    void placeServer(RealityServer::Options& options) override {
        options.host = TestNetworks::serversV4;
        options.launcher = networks.inHosts();
    }

    std::unique_ptr<ConnectRun> connectVpn(const QString& id) {
        return std::make_unique<ConnectRun>(
            QStringList{id, QStringLiteral("--mode"), QStringLiteral("vpn")}, deploymentPath,
            networks.inClient(), desktop());
    }

    // What a GET from inside the client's namespace gave: the body, or "error: ...".
    QString fromClient(const QString& url) const {
        return QString::fromUtf8(
                   TestNetworks::run(networks.inClient() + QStringList{QStringLiteral("python3"),
                                                                       hostScript,
                                                                       QStringLiteral("get"), url}))
            .trimmed();
    }

    // The addresses of every connection that reached the direct host, oldest first.
    QStringList arrivedDirectly() const {
        return QString::fromUtf8(TestEnv::readFile(directLog))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // The client namespace's routing rules of both families.
    QByteArray rules() const {
        return networks.ipInClient({QStringLiteral("rule")}) +
               networks.ipInClient({QStringLiteral("-6"), QStringLiteral("rule")});
    }

    bool hasTunDevice() const {
        bool failed = false;
        networks.ipInClient(
            {QStringLiteral("link"), QStringLiteral("show"), QStringLiteral("TalvoVPN")}, &failed);
        return !failed;
    }

    // Connected and online through the tunnel. Not every delay need be measured yet: the
    // client drops sing-box's connections as it settles, Xray's probes in flight among them,
    // and a server whose probe was dropped shows as unreachable until the next round.
    static bool isConnected(const json& e) {
        return isLocations(e) && e["online"] == true && e["active"].is_string();
    }

    // What the servers wrote, for a failing case to show.
    std::string serverLogs() const {
        std::string all;
        for (const auto& server : servers) {
            all += "\n--- " + server->name().toStdString() + ":\n" + server->log().toStdString();
        }
        return all;
    }

    static QString keyList() {
        return runCli({QStringLiteral("keys"), QStringLiteral("list")}).out;
    }

    TestNetworks networks;
    QProcess direct;
    QString directLog;
    int directPort = 0;
};

TEST_F(VpnMode, CarriesTrafficThroughTheTunnelAndNothingLeaks) {
    // Before the tunnel the host is reached straight, over both families.
    EXPECT_EQ(fromClient(directUrl(4, "/who")).toStdString(), "direct");
    EXPECT_EQ(fromClient(directUrl(6, "/who")).toStdString(), "direct");
    const QStringList straight{TestNetworks::clientV4, TestNetworks::clientV6};
    ASSERT_EQ(arrivedDirectly().join(u' ').toStdString(), straight.join(u' ').toStdString());
    const QByteArray rulesBefore = rules();

    const QString id =
        startServersAndStoreKey({QStringLiteral("Finland 1"), QStringLiteral("Germany 2"),
                                 QStringLiteral("Netherlands 3")});
    ASSERT_FALSE(id.isEmpty());
    auto cli = connectVpn(id);
    const json settled = cli->waitFor(isConnected, 40000);
    ASSERT_FALSE(settled.empty()) << (cli->events().empty() ? "" : cli->events().back().dump())
                                  << cli->standardError().toStdString() << serverLogs();
    EXPECT_EQ(cli->states(), (std::vector<std::string>{"connecting", "connect"}));
    EXPECT_TRUE(hasTunDevice());

    // Through the TUN, Xray and the balancer's choice: its echo answers. Chosen once every delay
    // is in: until a server whose first probe was dropped is measured, the balancer may still
    // move to it (within one probe round).
    const json measured = cli->waitFor(
        [](const json& e) {
            return allMeasured(e) && e["online"] == true && e["active"].is_string();
        },
        80000);
    ASSERT_FALSE(measured.empty()) << cli->events().back().dump() << serverLogs();
    const QString chosen = titleOf(measured, measured["active"]);
    EXPECT_EQ(fromClient(directUrl(4, "/who")).toStdString(), chosen.toStdString());
    // The tunnel carries no IPv6: such a request goes through it or nowhere.
    const QString overSix = fromClient(directUrl(6, "/who"));
    EXPECT_TRUE(overSix.startsWith(QStringLiteral("error:")) || overSix == chosen)
        << overSix.toStdString();

    // Xray's own connections leave straight from the client's link, by sing-box's rule for
    // Xray's process; the traffic it carries came in through the TUN. Seen while a download
    // holds both open.
    QProcess held;
    const QStringList hold =
        networks.inClient() + QStringList{QStringLiteral("python3"), hostScript,
                                          QStringLiteral("hold"), directUrl(4, "/bytes/200000000")};
    held.start(hold.first(), hold.mid(1));
    ASSERT_TRUE(held.waitForReadyRead(15000));
    EXPECT_EQ(held.readLine().trimmed(), "holding");
    const json singBox =
        json::parse(TestEnv::readFile(QStringLiteral("lib_win/singconfig.json")).toStdString());
    const std::string controller = singBox["experimental"]["clash_api"]["external_controller"];
    const QString listing =
        fromClient(QStringLiteral("http://%1/connections").arg(QString::fromStdString(controller)));
    const json connections = json::parse(listing.toStdString(), nullptr, false);
    ASSERT_TRUE(connections.is_object()) << listing.toStdString();
    const RealityServer* chosenServer = nullptr;
    for (const auto& server : servers) {
        if (server->name() == chosen) {
            chosenServer = server.get();
        }
    }
    ASSERT_NE(chosenServer, nullptr);
    const std::string xray =
        QFileInfo(QStringLiteral("lib_win/xray")).canonicalFilePath().toStdString();
    bool xrayDirect = false;
    bool carried = false;
    for (const json& c : connections.value("connections", json::array())) {
        const json m = c.value("metadata", json::object());
        const std::string to = m.value("destinationIP", "") + ":" + m.value("destinationPort", "");
        const json chains = c.value("chains", json::array());
        // sing-box names the process by its path and its user.
        const std::string process = m.value("processPath", "");
        if ((process == xray || process.starts_with(xray + " ")) &&
            c.value("rule", "").starts_with("process_name=") &&
            to == QStringLiteral("%1:%2")
                      .arg(TestNetworks::serversV4)
                      .arg(chosenServer->port())
                      .toStdString() &&
            chains == json::array({"direct"})) {
            xrayDirect = true;
        }
        if (to ==
                QStringLiteral("%1:%2").arg(TestNetworks::directV4).arg(directPort).toStdString() &&
            chains == json::array({"socks-out"})) {
            carried = true;
        }
    }
    EXPECT_TRUE(xrayDirect) << connections.dump();
    EXPECT_TRUE(carried) << connections.dump();
    held.closeWriteChannel();
    held.waitForFinished(5000);
    // ...and the server saw them come from the client's own address, not from a loop.
    EXPECT_TRUE(
        chosenServer->log().contains(QStringLiteral("from %1:").arg(TestNetworks::clientV4)))
        << chosenServer->log().toStdString();

    // A pinned server carries the next request.
    const json other = settled["servers"][1]["tag"];
    cli->send("pin " + QByteArray::fromStdString(other.get<std::string>()));
    const json pinned =
        cli->waitFor([&](const json& e) { return isLocations(e) && e["pinned"] == other; }, 15000);
    ASSERT_FALSE(pinned.empty());
    EXPECT_EQ(fromClient(directUrl(4, "/who")).toStdString(), titleOf(pinned, other).toStdString());

    // Nothing of all that, the client's own checks included, reached the host straight.
    EXPECT_EQ(arrivedDirectly().join(u' ').toStdString(), straight.join(u' ').toStdString());

    cli->send("quit");
    EXPECT_EQ(cli->waitForExit(), 0);
    EXPECT_TRUE(FakeCores::runningCores().isEmpty());
    EXPECT_FALSE(hasTunDevice());
    EXPECT_EQ(rules().toStdString(), rulesBefore.toStdString());
    EXPECT_EQ(fromClient(directUrl(4, "/who")).toStdString(), "direct");
    EXPECT_EQ(fromClient(directUrl(6, "/who")).toStdString(), "direct");
}

TEST_F(VpnMode, SingBoxKilledWhileConnectedEndsTheConnectionAndKeepsTheKeys) {
    const QString id =
        startServersAndStoreKey({QStringLiteral("Finland 1"), QStringLiteral("Germany 2")});
    ASSERT_FALSE(id.isEmpty());
    const QString keysBefore = keyList();
    auto cli = connectVpn(id);
    ASSERT_FALSE(cli->waitFor(isConnected, 40000).empty())
        << cli->standardError().toStdString() << serverLogs();

    qint64 singBoxPid = 0;
    for (const qint64 pid : FakeCores::runningCores()) {
        if (QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid))
                .endsWith(QStringLiteral("/sing-box"))) {
            singBoxPid = pid;
        }
    }
    ASSERT_NE(singBoxPid, 0);
    ASSERT_EQ(::kill(pid_t(singBoxPid), SIGKILL), 0);

    EXPECT_EQ(cli->waitForExit(20000), 1);
    EXPECT_EQ(cli->states(),
              (std::vector<std::string>{"connecting", "connect", "disconnecting", "disconnect"}));
    std::vector<std::string> errors;
    for (const json& e : cli->events()) {
        if (e["event"] == "error") {
            errors.push_back(e["message"]);
        }
    }
    EXPECT_EQ(errors,
              (std::vector<std::string>{"Sing box error: sing-box ended: killed by signal 9"}));
    EXPECT_TRUE(FakeCores::runningCores().isEmpty());
    EXPECT_FALSE(hasTunDevice());
    // The rules sing-box had no time to take down lead nowhere once its device is gone.
    EXPECT_EQ(fromClient(directUrl(4, "/who")).toStdString(), "direct");
    EXPECT_EQ(keyList().toStdString(), keysBefore.toStdString());
}

}  // namespace
