#include <signal.h>

#include <QFile>
#include <QProcess>
#include <functional>

#include "cli/connect_command.h"
#include "cli_process.h"
#include "support/small_disk.h"
#include "unit/connection/connection_provider_fixture.h"

// talvovpn-cli connect as a process, on the fake cores and the fake helper library. These runs
// take the real pauses (a second after starting the cores, a second after stopping them).

using json = nlohmann::ordered_json;

namespace {

class ConnectCommandTest : public ConnectionProviderFixture {
protected:
    using Cli = ConnectRun;

    ConnectCommandTest() {
        deploymentPath = TestEnv::writeFile(
            QStringLiteral("deployment.json"),
            QByteArray::fromStdString(
                json{{"connectivityCheckUrl", deployment.connectivityCheckUrl->toStdString()}}
                    .dump()));
    }

    // Stores the key as the key store keeps it and gives its id.
    static QString storeKey(const VpnKeyPtr& key) {
        json keys = json::array();
        auto stored = std::make_shared<VpnKeyNew>(*key);
        stored->vlessStatics.clear();
        for (const auto& server : key->vlessStatics) {
            auto linked = std::make_shared<VlessStaticNew>(*server);
            linked->staticLink = QStringLiteral("vless://%1@%2:443#%3")
                                     .arg(server->uuid, server->address, server->title);
            stored->vlessStatics.append(std::move(linked));
        }
        keys.push_back(stored->toJson());
        Preferences().setValue(Preferences::keyVpnKeysNew, QString::fromStdString(keys.dump()));
        return key->id;
    }

    std::unique_ptr<Cli> run(const QStringList& args) {
        return std::make_unique<Cli>(args, deploymentPath);
    }

    // The run under strace, which writes the calls that write and rename files to `trace`.
    std::unique_ptr<Cli> runTraced(const QStringList& args, const QString& trace) {
        return std::make_unique<Cli>(
            args, deploymentPath,
            QStringList{"strace", "-f", "-qq", "-o", trace, "-e",
                        "trace=write,writev,pwrite64,close,rename,renameat,renameat2"});
    }

    // Whether the trace shows a write that failed for want of room, and then no rename onto
    // `name`: a file is never put in place after a write of it failed.
    static void expectNoRenameAfterFullDisk(const QString& trace, const QString& name) {
        const QList<QByteArray> lines = TestEnv::readFile(trace).split('\n');
        qsizetype firstFull = -1;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (lines[i].contains("ENOSPC")) {
                firstFull = i;
                break;
            }
        }
        ASSERT_GE(firstFull, 0) << "no write met the full disk";
        const QByteArray target = "\"" + name.toUtf8() + "\"";
        for (qsizetype i = firstFull; i < lines.size(); ++i) {
            EXPECT_FALSE(lines[i].contains("rename") && lines[i].contains(target))
                << lines[i].toStdString();
        }
    }

    static bool isLocations(const json& e) { return e["event"] == "locations"; }

    QString deploymentPath;
};

}  // namespace

TEST_F(ConnectCommandTest, ConnectShowsLocationsTakesPinAndAutoAndQuits) {
    scriptXray(R"({"delays":[{"tag":"tag-0","delay":301},{"tag":"tag-1","delay":151},
                             {"tag":"tag-2","delay":99999999}]})");
    const QString id = storeKey(simpleKey());
    auto cli = run({id});

    // Halved pings in the order they sort into, and the automatic first pin followed by the
    // balancer. Which server the first pin takes depends on whether the delays were read before
    // it (then the fastest), so only its agreement with the balancer is fixed here.
    const json servers = json::parse(R"([{"tag":"tag-1","title":"Finland","ping":75},
        {"tag":"tag-0","title":"Germany","ping":150},
        {"tag":"tag-2","title":"Russia 1","ping":99999999}])");
    const auto settled = [&](const json& e) {
        return isLocations(e) && e["online"] == true && e["servers"] == servers &&
               e["pinned"].is_string() && e["active"] == e["pinned"];
    };
    const auto first = cli->waitFor(settled, 15000);
    ASSERT_FALSE(first.empty()) << cli->standardError().toStdString();
    EXPECT_EQ(cli->states(), (std::vector<std::string>{"connecting", "connect"}));

    const std::string other = first["pinned"] == "tag-1" ? "tag-0" : "tag-1";
    cli->send(QByteArray("pin ") + QByteArray::fromStdString(other));
    // The pinned server shows once the controller has read it back from Xray (at the latest
    // with the next 10-second poll).
    EXPECT_FALSE(cli->waitFor(
                        [&](const json& e) {
                            return isLocations(e) && e["pinned"] == other && e["active"] == other;
                        },
                        15000)
                     .empty());
    cli->send("auto");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const auto& events = cli->events();
            return isLocations(events.back()) && events.back()["pinned"].is_null();
        },
        15000));
    EXPECT_TRUE(TestEnv::readFile(libWin("fake_xray_calls.log"))
                    .contains("OverrideBalancerTarget auto-leastping \n"));

    cli->send("quit");
    EXPECT_EQ(cli->waitForExit(), 0);
    EXPECT_EQ(cli->states(),
              (std::vector<std::string>{"connecting", "connect", "disconnecting", "disconnect"}));
    EXPECT_EQ(cli->events().back(), json::parse(R"({"event":"state","state":"disconnect"})"));
    EXPECT_TRUE(FakeCores::runningCores().isEmpty());
}

TEST_F(ConnectCommandTest, SecondConnectIsRefusedAndSigtermLeavesNoCoreAndNoProxy) {
    preferences.writeConnectMode(ConnectMode::vpn);
    const QString id = storeKey(simpleKey());
    auto cli = run({id, "--mode", "proxy"});
    // A service's standard input may be closed: that stops nothing.
    cli->process.closeWriteChannel();
    ASSERT_FALSE(cli->waitForState("connect").empty()) << cli->standardError().toStdString();
    ASSERT_FALSE(cli->waitFor(isLocations).empty());

    auto second = run({id});
    EXPECT_EQ(second->waitForExit(), 1);
    EXPECT_TRUE(second->events().empty());
    const QString refusal = second->standardError();
    EXPECT_TRUE(refusal.contains("another connect is already running")) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(QString::number(cli->process.processId())))
        << refusal.toStdString();

    // Proxy mode for this run only: the system proxy was set, sing-box never started.
    const QList<qint64> cores = assignedPids();
    ASSERT_EQ(cores.size(), 1);
    ASSERT_EQ(proxyCalls().size(), 1);
    EXPECT_TRUE(proxyCalls()[0].startsWith("SetSystemProxy 1"));
    EXPECT_FALSE(QFile::exists(libWin("fake_sing_box_started.json")));
    EXPECT_EQ(Preferences().readConnectMode(), ConnectMode::vpn);

    ::kill(static_cast<pid_t>(cli->process.processId()), SIGTERM);
    ASSERT_FALSE(cli->waitForState("disconnect").empty());
    // The core is gone by the time the client says so.
    EXPECT_FALSE(FakeCores::isRunning(cores[0]));
    EXPECT_EQ(cli->waitForExit(), 0);
    EXPECT_EQ(cli->states(),
              (std::vector<std::string>{"connecting", "connect", "disconnecting", "disconnect"}));
    EXPECT_TRUE(FakeCores::runningCores().isEmpty());
    EXPECT_EQ(proxyCalls().mid(1), QStringList{"SetSystemProxy null"});
    EXPECT_EQ(FakeNative::calls().filter("StopSingBox").size(), 1);
    EXPECT_EQ(Preferences().readConnectMode(), ConnectMode::vpn);
}

TEST_F(ConnectCommandTest, FailingCoreStartGivesItsErrorAndOneEvenOverAKilledRunsLock) {
    const QString id = storeKey(simpleKey());
    // A run killed outright leaves its lock file behind.
    {
        auto killed = run({id, "--mode=proxy"});
        // Connected, so the fake Xray serves and dies with its parent.
        ASSERT_FALSE(killed->waitForState("connect").empty());
        killed->process.kill();
        killed->process.waitForFinished();
    }
    ASSERT_TRUE(QFile::exists(ConnectCommand::lockFilePath));
    ASSERT_TRUE(noCoreRuns());

    QFile::remove(libWin("xray"));
    const qsizetype callsBefore = FakeNative::calls().size();
    auto cli = run({id, "--mode=proxy"});
    EXPECT_EQ(cli->waitForExit(), 1) << cli->standardError().toStdString();
    EXPECT_EQ(cli->states(), (std::vector<std::string>{"connecting", "disconnect"}));
    const json error = cli->waitFor([](const json& e) { return e["event"] == "error"; }, 0);
    EXPECT_TRUE(QString::fromStdString(error.value("message", ""))
                    .startsWith(ConnectionProvider::xrayStartFailed))
        << error.dump();
    // It failed before pointing the system proxy anywhere.
    EXPECT_TRUE(
        FakeNative::calls().mid(callsBefore).filter(QStringLiteral("SetSystemProxy")).isEmpty());
}

TEST_F(ConnectCommandTest, FullDiskLeavesTheStoredKeysAsTheyWere) {
    SmallDisk disk(QFileInfo(Preferences::defaultFilePath()).absolutePath(), 64 * 1024);
    if (!disk.ok()) {
        GTEST_SKIP() << disk.why().toStdString();
    }
    scriptXray(R"({"delays":[{"tag":"tag-0","delay":301},{"tag":"tag-1","delay":151}]})");
    const QString id = storeKey(simpleKey());
    const QByteArray before = TestEnv::readFile(Preferences::defaultFilePath());
    ASSERT_TRUE(before.contains(id.toUtf8()));
    disk.fill();

    // The connect mode is stored as the run starts and the pinned server as it changes: both
    // writes meet the full disk.
    const QString trace = TestEnv::dir() + QStringLiteral("/strace.log");
    auto cli = runTraced({id, "--mode", "proxy"}, trace);
    ASSERT_FALSE(
        cli->waitFor([](const json& e) { return isLocations(e) && e["online"] == true; }, 15000)
            .empty())
        << cli->standardError().toStdString();
    cli->send("pin tag-0");
    cli->send("quit");
    EXPECT_EQ(cli->waitForExit(), 0);

    EXPECT_EQ(TestEnv::readFile(Preferences::defaultFilePath()), before);
    // What the next start reads.
    EXPECT_TRUE(Preferences().value(Preferences::keyVpnKeysNew).value_or("").contains(id));
    EXPECT_TRUE(Preferences().damagedCopies().isEmpty());
    expectNoRenameAfterFullDisk(trace, Preferences::defaultFilePath());
}

TEST_F(ConnectCommandTest, FullDiskFailsTheConnectAndKeepsTheOldConfiguration) {
    const QString id = storeKey(simpleKey());
    TestEnv::writeFile(QStringLiteral("lib_win/xrayconfig.json"), "{\"old\":true}");
    // lib_win holds the cores and the helper library, and room for the run's lock file only.
    SmallDisk disk(libWin({}), 4096);
    if (!disk.ok()) {
        GTEST_SKIP() << disk.why().toStdString();
    }

    const QString trace = TestEnv::dir() + QStringLiteral("/strace.log");
    auto cli = runTraced({id, "--mode=proxy"}, trace);
    EXPECT_EQ(cli->waitForExit(), 1);
    EXPECT_EQ(cli->states(), (std::vector<std::string>{"connecting", "disconnect"}))
        << cli->standardError().toStdString();
    const json error = cli->waitFor([](const json& e) { return e["event"] == "error"; }, 0);
    EXPECT_TRUE(QString::fromStdString(error.value("message", ""))
                    .startsWith(ConnectionProvider::xrayWriteFailed))
        << error.dump();
    EXPECT_EQ(TestEnv::readFile(libWin(QStringLiteral("xrayconfig.json"))), "{\"old\":true}");
    EXPECT_TRUE(noCoreRuns());
    expectNoRenameAfterFullDisk(
        trace, QDir::current().absoluteFilePath(QStringLiteral("lib_win/xrayconfig.json")));
}

TEST_F(ConnectCommandTest, UnknownIdOrBadArgumentsExitTwoWithoutConnecting) {
    storeKey(simpleKey());
    const struct {
        const char* name;
        QStringList args;
        const char* message;
    } cases[] = {
        {"unknown id", {"no-such-id"}, "no stored key has the id no-such-id"},
        {"no id", {}, "connect needs the ID"},
        {"bad mode", {"x", "--mode", "tunnel"}, "--mode takes vpn or proxy"},
        {"two ids", {"x", "y"}, "connect takes one ID"},
    };
    for (const auto& c : cases) {
        auto cli = run(c.args);
        EXPECT_EQ(cli->waitForExit(), 2) << c.name;
        EXPECT_TRUE(cli->events().empty()) << c.name;
        const QString err = cli->standardError();
        EXPECT_TRUE(err.contains(c.message)) << c.name << ": " << err.toStdString();
    }
    EXPECT_TRUE(FakeNative::calls().isEmpty());
    EXPECT_FALSE(QFile::exists(ConnectCommand::lockFilePath));
}
