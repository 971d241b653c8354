/*
 * Drives a ConnectionProvider through connects, reconnects, failures and disconnects with fake
 * cores and a fake helper library, then checks what it reports and leaves behind. The fixture
 * supplies the shared state: make() builds the provider, connectAndSettle() runs a connect, seen
 * collects the notifications, and onWait is called at the pauses of the connect sequence. The
 * fakes leave their start records and call logs as files, which the tests read back through
 * FakeCores, FakeNative and xrayCalls(). Tests that build several providers therefore clear seen
 * or the logs their checks depend on, and reset the provider at the end of a round. Two
 * parameterised suites at the end run one scenario per table row: a step that fails, and a
 * disconnect that arrives during a given pause.
 */
#include <signal.h>
#include <sys/stat.h>

#include <QFileInfo>
#include <QTcpServer>
#include <QTimer>
#include <functional>

#include "connection_provider_fixture.h"
#include "support/crowded_range.h"

using State = ConnectionProviderState;
using Wait = ConnectionProvider::ConnectWait;
using json = nlohmann::json;

namespace {

class ConnectionProviderTest : public ConnectionProviderFixture {};

}  // namespace

TEST_F(ConnectionProviderTest, EachModeStartsWhatItNeedsAndDisconnectEndsIt) {
    for (const ConnectMode mode : {ConnectMode::vpn, ConnectMode::proxy}) {
        SCOPED_TRACE(toName(mode).toStdString());
        // The VPN round leaves a sing-box configuration and start record behind. The proxy round
        // asserts that neither exists, so both must go before each round.
        QFile::remove(libWin("singconfig.json"));
        QFile::remove(libWin("fake_sing_box_started.json"));
        QFile::remove(libWin("fake_native_calls.log"));
        seen.clear();
        auto& p = make(mode);
        connectAndSettle(simpleKey());
        ASSERT_EQ(p.state(), State::connect) << p.errorMessage().value_or(QString()).toStdString();
        EXPECT_EQ(stateWalk(), (std::vector{State::connecting, State::connect}));
        ASSERT_TRUE(p.apiChannel());

        const auto xray = FakeCores::started(libWin(""), "fake_xray");
        ASSERT_TRUE(xray);
        // The configuration path is relative, so it resolves only because the core is started in
        // the directory checked below as its cwd.
        EXPECT_EQ(xray->value("args").toArray(),
                  QJsonArray({"run", "-c", "lib_win/xrayconfig.json"}));
        EXPECT_EQ(xray->value("cwd").toString(), TestEnv::dir());
        EXPECT_EQ(xray->value("mark").toString(), QStringLiteral("from-the-client"));
        const json config = readJson(libWin("xrayconfig.json"));
        // Inbound 0 takes the user's traffic and its port is the one given to the system proxy.
        // Inbound 1 serves the API channel, as the target check below shows.
        const int inboundPort = config["inbounds"][0]["port"];
        EXPECT_EQ(p.apiChannel()->target(),
                  QStringLiteral("127.0.0.1:%1").arg(config["inbounds"][1]["port"].get<int>()));

        if (mode == ConnectMode::vpn) {
            const auto singBox = FakeCores::started(libWin(""), "fake_sing_box");
            ASSERT_TRUE(singBox);
            EXPECT_EQ(singBox->value("args").toArray(),
                      QJsonArray({"run", "-c", "lib_win/singconfig.json"}));
            // The order matters beyond this test: sing-box is assigned first and Xray second, and
            // later tests pick a core to signal by index 0 or 1 of assignedPids().
            EXPECT_EQ(assignedPids(), (QList<qint64>{singBox->value("pid").toInteger(),
                                                     xray->value("pid").toInteger()}));
            ASSERT_TRUE(p.tunControllerPort());
            EXPECT_EQ(readJson(libWin(
                          "singconfig.json"))["experimental"]["clash_api"]["external_controller"],
                      QStringLiteral("127.0.0.1:%1").arg(*p.tunControllerPort()).toStdString());
            EXPECT_EQ(config["inbounds"][0]["protocol"], "socks");
            // In VPN mode a connect leaves the system proxy alone; the disconnect further down
            // still clears it.
            EXPECT_TRUE(proxyCalls().isEmpty());
        } else {
            EXPECT_FALSE(QFile::exists(libWin("singconfig.json")));
            EXPECT_FALSE(FakeCores::started(libWin(""), "fake_sing_box"));
            EXPECT_FALSE(p.tunControllerPort());
            EXPECT_EQ(assignedPids(), QList<qint64>{xray->value("pid").toInteger()});
            EXPECT_EQ(config["inbounds"][0]["protocol"], "http");
            EXPECT_EQ(proxyCalls(),
                      QStringList{QStringLiteral("SetSystemProxy %1").arg(inboundPort)});
        }

        // Marks where the notifications of the disconnect begin, so that stateWalk(before) leaves
        // out those of the connect.
        const size_t before = seen.size();
        p.disconnect();
        // Key and channel are already gone when disconnect() returns, while the final state is
        // waited for below. Code that runs in between must cope with a null channel.
        EXPECT_EQ(p.currentKey(), nullptr);
        EXPECT_EQ(p.apiChannel(), nullptr);
        ASSERT_TRUE(waitForState(State::disconnect));
        EXPECT_EQ(stateWalk(before), (std::vector{State::disconnecting, State::disconnect}));
        EXPECT_TRUE(FakeNative::calls().contains(QStringLiteral("StopSingBox")));
        EXPECT_EQ(proxyCalls().last(), QStringLiteral("SetSystemProxy null"));
        EXPECT_TRUE(noCoreRuns());
        provider.reset();
    }
}

TEST_F(ConnectionProviderTest, ConfigurationsReplaceALinkAndAreTheOwnersAlone) {
    // A link at a configuration's name points at a file of the user's, which must stay as it
    // is; the configurations hold the key's secrets whatever the umask says.
    const QString victim = TestEnv::writeFile(QStringLiteral("notes.txt"), "the user's own\n");
    // QFile::link does not create parent directories, so the directory has to exist before the
    // links are made.
    QDir().mkpath(libWin(""));
    QFile::link(victim, libWin("xrayconfig.json"));
    QFile::link(victim, libWin("singconfig.json"));
    // With a umask of 0 nothing is masked out, so a file created with the usual 0666 would keep
    // those bits, and 0600 has to come from the provider itself. The umask belongs to the whole
    // process, so it is put back before the first ASSERT, which could leave the test early.
    const mode_t umaskBefore = umask(0);
    auto& p = make(ConnectMode::vpn);
    connectAndSettle(simpleKey());
    umask(umaskBefore);
    ASSERT_EQ(p.state(), State::connect) << p.errorMessage().value_or(QString()).toStdString();
    EXPECT_EQ(TestEnv::readFile(victim), "the user's own\n");
    for (const char* name : {"xrayconfig.json", "singconfig.json"}) {
        const QFileInfo config(libWin(name));
        EXPECT_FALSE(config.isSymLink()) << name;
        struct stat info {};
        ASSERT_EQ(stat(QFile::encodeName(config.filePath()).constData(), &info), 0) << name;
        // The mask drops the file type bits: a regular file with mode 0100600 gives 0600.
        EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
        EXPECT_TRUE(readJson(libWin(name)).is_object()) << name;
    }
}

// Records a snapshot at each wait of a reconnect and compares the list afterwards, which fixes
// both the order of the waits and what has happened by the first and the last of them.
TEST_F(ConnectionProviderTest, ReconnectPausesBeforeAndAfterStartingTheCores) {
    auto& p = make();
    connectAndSettle(simpleKey());
    ASSERT_EQ(p.state(), State::connect);
    const QList<qint64> oldCores = assignedPids();

    struct Step {
        Wait wait;
        State state;
        int stopCalls;
        // True once both new cores are assigned. With two old cores the log holds 3 pids after the
        // new sing-box and 4 after the new Xray, and only 4 exceeds 2 + 1.
        bool newXrayStarted;
    };
    std::vector<Step> steps;
    // Set after the first connect, so that the list holds the waits of the reconnect alone.
    onWait = [&](Wait wait) {
        steps.push_back({wait, p.state(),
                         static_cast<int>(FakeNative::calls().count("StopSingBox")),
                         assignedPids().size() > oldCores.size() + 1});
    };
    const size_t before = seen.size();
    const VpnKeyPtr other = makeKey({QStringLiteral("Netherlands")});
    connectAndSettle(other);
    ASSERT_EQ(p.state(), State::connect);
    // A reconnect stops the old cores without reporting disconnecting or disconnect on the way.
    EXPECT_EQ(stateWalk(before), (std::vector{State::reconnecting, State::connect}));
    EXPECT_EQ(p.currentKey(), other);

    std::vector<Wait> waits;
    for (const auto& step : steps) {
        waits.push_back(step.wait);
        EXPECT_EQ(step.state, State::reconnecting);
    }
    EXPECT_EQ(waits, (std::vector{Wait::reconnectPause, Wait::adapterCount, Wait::adapterRemoval,
                                  Wait::singBoxStart, Wait::xrayStart, Wait::settlePause}));
    // The old connection is stopped before the first pause; the cores start between the pauses.
    EXPECT_EQ(steps.front().stopCalls, 1);
    EXPECT_FALSE(steps.front().newXrayStarted);
    EXPECT_TRUE(steps.back().newXrayStarted);
    // Polled, as an old core may take a moment to be gone after it was told to end.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !FakeCores::isRunning(oldCores[0]) && !FakeCores::isRunning(oldCores[1]); },
        5000));
    // Skips the pids of the first connection; the remaining ones belong to the new cores, which
    // must have survived the stopping of the old ones.
    for (const qint64 pid : assignedPids().mid(oldCores.size())) {
        EXPECT_TRUE(FakeCores::isRunning(pid));
    }
}

TEST_F(ConnectionProviderTest, FailedConnectKeepsTheKeySoTheNextConnectReconnects) {
    auto& p = make(ConnectMode::proxy);
    // Makes the step that starts Xray fail; FakeCores::install() further down puts the executable
    // back.
    QFile::remove(libWin("xray"));
    const VpnKeyPtr key = simpleKey();
    connectAndSettle(key);
    ASSERT_EQ(p.state(), State::disconnect);
    EXPECT_EQ(stateWalk(), (std::vector{State::connecting, State::disconnect}));
    // One notification carries the end state and the text together.
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen.back().errorMessage.value_or(QString()).startsWith(
        ConnectionProvider::xrayStartFailed));
    // The text says where the missing core belongs.
    EXPECT_TRUE(seen.back().errorMessage.value_or(QString()).endsWith(
        QStringLiteral(" (put the core's executable at %1)")
            .arg(QFileInfo(libWin("xray")).absoluteFilePath())))
        << seen.back().errorMessage.value_or(QString()).toStdString();
    // A failed connect keeps its key, unlike disconnect(), which drops it. That is why the next
    // connect below reports reconnecting instead of connecting.
    EXPECT_EQ(p.currentKey(), key);
    p.clearError();
    EXPECT_FALSE(p.errorMessage());

    FakeCores::install();
    const size_t before = seen.size();
    connectAndSettle(key);
    EXPECT_EQ(p.state(), State::connect);
    EXPECT_EQ(stateWalk(before), (std::vector{State::reconnecting, State::connect}));
}

TEST_F(ConnectionProviderTest, ModeChangeWaitsForTheNextConnect) {
    auto& p = make(ConnectMode::vpn);
    connectAndSettle(simpleKey());
    ASSERT_EQ(p.state(), State::connect);
    const size_t before = seen.size();
    p.changeConnectMode(ConnectMode::proxy);
    // The second call changes nothing and must not notify, hence exactly one more entry in seen.
    p.changeConnectMode(ConnectMode::proxy);
    EXPECT_EQ(seen.size(), before + 1);
    // A fresh Preferences object reads the mode back, so the choice has been stored and not just
    // held by the provider.
    EXPECT_EQ(Preferences().readConnectMode(), ConnectMode::proxy);
    // The running connection is still the VPN one: it has its controller port, two cores and no
    // proxy call.
    EXPECT_TRUE(p.tunControllerPort());
    EXPECT_EQ(FakeCores::runningCores().size(), 2);
    EXPECT_TRUE(proxyCalls().isEmpty());

    // Connecting again with the same key is enough to bring the new mode into force.
    connectAndSettle(p.currentKey());
    EXPECT_FALSE(p.tunControllerPort());
    // The count passes through other values while the old cores end and the new Xray runs, so the
    // test waits for it to come down to one.
    EXPECT_TRUE(QTest::qWaitFor([] { return FakeCores::runningCores().size() == 1; }, 5000));
}

TEST_F(ConnectionProviderTest, FewStaleAdaptersAreRemovedBeforeTheCoresStart) {
    // Takes the place of PowerShell. An argument ending in .Count is answered with the number in
    // adapter-count; any other command leaves a line in adapter-calls, whose existence shows that
    // a removal ran. Both names are relative, so the script and the test must share a working
    // directory.
    const QString program = TestEnv::writeFile(QStringLiteral("fake-powershell"),
                                               "#!/bin/sh\n"
                                               "case \"$1\" in\n"
                                               "  *.Count) cat adapter-count ;;\n"
                                               "  *) echo removed >> adapter-calls ;;\n"
                                               "esac\n");
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    adapters = NetAdapters(program);
    // The values surround the limit: with 0, 1 or 2 stale adapters the removal runs, with 3 or 7
    // it is skipped.
    for (const int stale : {0, 1, 2, 3, 7}) {
        SCOPED_TRACE(stale);
        TestEnv::writeFile(QStringLiteral("adapter-count"), QByteArray::number(stale));
        QFile::remove(QStringLiteral("adapter-calls"));
        auto& p = make();
        // Stays empty if the singBoxStart wait is never reached. An empty optional equals neither
        // true nor false, so the check below then fails instead of passing by accident.
        std::optional<bool> removedBeforeCores;
        onWait = [&](Wait wait) {
            if (wait == Wait::singBoxStart) {
                // Looked up at this wait and not after the connect, so a removal that came later
                // would not count.
                removedBeforeCores = QFile::exists(QStringLiteral("adapter-calls"));
            }
        };
        connectAndSettle(simpleKey());
        ASSERT_EQ(p.state(), State::connect);
        EXPECT_EQ(removedBeforeCores, stale < 3);
        provider.reset();
    }
}

TEST_F(ConnectionProviderTest, CoresNeverBlockOnTheirStandardOutput) {
    // Far more than a pipe holds: a core whose output nobody drains would never serve.
    scriptXray(R"({"stdoutBytes":4194304})");
    // 4194304 bytes are 4 MiB, while a Linux pipe holds 64 KiB by default, so a core would stop in
    // its write long before the end if nobody read.
    TestEnv::writeFile(QStringLiteral("lib_win/fake_sing_box.json"), R"({"stdoutBytes":4194304})");
    auto& p = make();
    connectAndSettle(simpleKey());
    ASSERT_EQ(p.state(), State::connect);
    EXPECT_TRUE(FakeCores::started(libWin({}), QStringLiteral("fake_xray")));
    EXPECT_TRUE(FakeCores::started(libWin({}), QStringLiteral("fake_sing_box")));
}

TEST_F(ConnectionProviderTest, AFatalLineFromEitherCoreEndsTheConnection) {
    const struct {
        // Index into assignedPids(): 0 is sing-box, 1 is Xray. This holds in VPN mode, where both
        // cores run.
        int pidIndex;
        QString prefix;
        QString text;
    } cores[] = {
        {0, ConnectionProvider::singBoxError,
         QStringLiteral("FATAL: fake sing-box was told to fail\n")},
        {1, ConnectionProvider::xrayError, QStringLiteral("FATAL: fake xray was told to fail\n")},
    };
    for (const auto& core : cores) {
        SCOPED_TRACE(core.prefix.toStdString());
        // Drops the calls of the previous round, so that the indexes into assignedPids() refer to
        // the cores of this one.
        QFile::remove(libWin("fake_native_calls.log"));
        seen.clear();
        auto& p = make();
        connectAndSettle(simpleKey());
        ASSERT_EQ(p.state(), State::connect);
        const size_t before = seen.size();
        ::kill(static_cast<pid_t>(assignedPids().at(core.pidIndex)), SIGUSR1);
        ASSERT_TRUE(waitForState(State::disconnect));
        // The dialog opens with the disconnecting notification.
        const auto disconnecting =
            std::find_if(seen.begin() + static_cast<long>(before), seen.end(),
                         [](const Seen& s) { return s.state == State::disconnecting; });
        // Has to be an ASSERT, because the iterator is dereferenced right below.
        ASSERT_NE(disconnecting, seen.end());
        EXPECT_EQ(disconnecting->errorMessage, core.prefix + core.text);
        // The text outlives the disconnecting notification and is still there once the state is
        // disconnect.
        EXPECT_EQ(p.errorMessage(), core.prefix + core.text);
        EXPECT_TRUE(noCoreRuns());
        provider.reset();
    }
}

// SIGKILL cannot be caught, so the core gets no chance to print anything. The message has to be
// built from the way the process ended, here signal 9.
TEST_F(ConnectionProviderTest, ACoreThatEndsWithoutAWordEndsTheConnectionLikeAFatalLine) {
    const struct {
        int pidIndex;
        QString text;
    } cores[] = {
        {0,
         ConnectionProvider::singBoxError + QStringLiteral("sing-box ended: killed by signal 9")},
        {1, ConnectionProvider::xrayError + QStringLiteral("xray ended: killed by signal 9")},
    };
    for (const auto& core : cores) {
        SCOPED_TRACE(core.text.toStdString());
        QFile::remove(libWin("fake_native_calls.log"));
        seen.clear();
        auto& p = make();
        connectAndSettle(simpleKey());
        ASSERT_EQ(p.state(), State::connect);
        ::kill(static_cast<pid_t>(assignedPids().at(core.pidIndex)), SIGKILL);
        ASSERT_TRUE(waitForState(State::disconnect));
        EXPECT_EQ(p.errorMessage(), core.text);
        // A core that dies takes the same way down as a fatal line, through disconnecting, and the
        // helper library is told to stop as well.
        EXPECT_TRUE(std::any_of(seen.begin(), seen.end(),
                                [](const Seen& s) { return s.state == State::disconnecting; }));
        EXPECT_TRUE(FakeNative::calls().contains(QStringLiteral("StopSingBox")));
        EXPECT_TRUE(noCoreRuns());
        provider.reset();
    }
}

TEST_F(ConnectionProviderTest, AFatalWordSplitOverTwoWritesIsSeen) {
    // The split falls inside the word FATAL, so neither write contains it whole. It is found only
    // if the reader joins what it has with what comes next.
    scriptXray(R"({"fatal":"FATAL: split in two","fatalSplitAt":2})");
    auto& p = make();
    connectAndSettle(simpleKey());
    ASSERT_EQ(p.state(), State::connect);
    ::kill(static_cast<pid_t>(assignedPids().at(1)), SIGUSR1);
    ASSERT_TRUE(waitForState(State::disconnect));
    EXPECT_EQ(p.errorMessage(),
              ConnectionProvider::xrayError + QStringLiteral("FATAL: split in two\n"));
}

TEST_F(ConnectionProviderTest, ACoreThatEndsDuringTheConnectGivesItsLastWords) {
    // These words contain no FATAL, so no line triggers the disconnect. It is the exit with code
    // 23 that does, and the last output is added to the message as the reason.
    scriptXray(R"({"fatal":"Failed to start: main: the port is taken","fatalAfterMs":0,
                   "exitCode":23})");
    auto& p = make(ConnectMode::proxy);
    connectAndSettle(simpleKey());
    // Waits instead of asserting the state at once, as the end of the core can be noticed after
    // the connect has returned.
    ASSERT_TRUE(waitForState(State::disconnect));
    EXPECT_EQ(p.errorMessage(),
              ConnectionProvider::xrayError +
                  QStringLiteral("xray ended: exited with code 23; its last words: Failed to "
                                 "start: main: the port is taken"));
    EXPECT_TRUE(noCoreRuns());
    // value() gives an empty string for an index out of range, so with no proxy calls at all
    // (index -1) the comparison fails cleanly, where last() must not be called on an empty list.
    EXPECT_EQ(proxyCalls().value(proxyCalls().size() - 1), QStringLiteral("SetSystemProxy null"));
}

TEST_F(ConnectionProviderTest, OnlyStatus204MeansOnline) {
    // A check every 100 ms lets each change of checkStatus below show up well within the 5 seconds
    // allowed for it.
    auto& p = make(ConnectMode::proxy, std::chrono::milliseconds(100));
    EXPECT_FALSE(p.locationMonitor().isOnline());
    connectAndSettle(simpleKey());
    ASSERT_EQ(p.state(), State::connect);
    EXPECT_TRUE(QTest::qWaitFor([&] { return p.locationMonitor().isOnline(); }, 5000));
    // 200 is a success too, but it is also what a captive portal's login page answers, so it must
    // count as offline.
    checkStatus = 200;
    EXPECT_TRUE(QTest::qWaitFor([&] { return !p.locationMonitor().isOnline(); }, 5000));
    checkStatus = 204;
    EXPECT_TRUE(QTest::qWaitFor([&] { return p.locationMonitor().isOnline(); }, 5000));
    p.disconnect();
    ASSERT_TRUE(waitForState(State::disconnect));
    // The check would still be answered with 204 here; being offline follows from the disconnect
    // alone.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !p.locationMonitor().isOnline(); }, 5000));
}

TEST_F(ConnectionProviderTest, FirstLocationIsPinnedAfterTheSortSkippingExcludedWords) {
    // The order matters: pings[i] below belongs to titles[i], and with no pings at all the sort by
    // ping keeps this order.
    const QStringList titles{QStringLiteral("Russia 1"), QStringLiteral("Germany"),
                             QStringLiteral("Albania 2"), QStringLiteral("Finland"),
                             QStringLiteral("Austria")};
    // By alphabet the order is Albania 2, Austria, Finland, Germany, Russia 1; Albania is
    // excluded, so Austria is pinned. By ping it is Albania 5, Russia 10, Finland 30, Germany 50,
    // with Austria unmeasured; the first two are excluded, which leaves Finland. Without pings
    // Russia 1 comes first and is skipped, so Germany follows.
    const struct {
        VlessSortType sort;
        std::vector<std::optional<int>> pings;  // left by an earlier connection
        QString pinnedTitle;                    // empty: nothing pinned
    } cases[] = {
        {VlessSortType::byAlphabet, {}, QStringLiteral("Austria")},
        {VlessSortType::byPing, {10, 50, 5, 30, std::nullopt}, QStringLiteral("Finland")},
        {VlessSortType::byPing, {}, QStringLiteral("Germany")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pinnedTitle.toStdString());
        // The count of override calls at the end of the round must start from zero.
        QFile::remove(libWin("fake_xray_calls.log"));
        preferences.writeVlessSortType(c.sort);
        // The poll reads no delays (below): the pins come from the pings left behind and the
        // connect's own reading alone.
        auto& p = make(ConnectMode::proxy, std::chrono::milliseconds(100));
        const VpnKeyPtr key = makeKey(titles);
        KeyLocations left;
        left.servers = key->vlessStatics;
        for (size_t i = 0; i < c.pings.size(); ++i) {
            // A server without a reading gets no entry at all, which is different from a ping of
            // 0.
            if (c.pings[i]) {
                left.pings.insert(key->vlessStatics[static_cast<int>(i)]->tag, *c.pings[i]);
            }
        }
        // Stored under the key's id before the connect, as if an earlier connection with the same
        // key had measured them.
        p.locationMonitor().setLocationsForTests(key->id, left);
        scriptXray(R"({"delays":[]})");  // keep the pings of the earlier connection
        connectAndSettle(key);
        ASSERT_EQ(p.state(), State::connect);
        const VlessStaticPtr expected = [&] {
            for (const auto& s : key->vlessStatics) {
                if (s->title == c.pinnedTitle) {
                    return s;
                }
            }
            return VlessStaticPtr();
        }();
        // The lambda above returns null when no title matches; the waits below dereference the
        // result.
        ASSERT_TRUE(expected);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                // The newline ends the match at the end of the tag, so a longer tag that merely
                // starts the same way does not pass.
                return xrayCalls().contains("OverrideBalancerTarget auto-leastping " +
                                            expected->tag.toUtf8() + "\n");
            },
            5000));
        // The call reaches Xray before the monitor shows the pin, so this needs a wait of its own.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return p.locationMonitor().locations().pinned == expected; }, 5000));
        // The pinned tag is also written to the preferences.
        EXPECT_EQ(preferences.value(Preferences::keyLastTag), expected->tag);
        EXPECT_EQ(xrayCalls().count("OverrideBalancerTarget"), 1);
        provider.reset();
    }
}

TEST_F(ConnectionProviderTest, NothingIsPinnedWhenEveryServerIsExcludedOrOneIsStillActive) {
    auto& p = make(ConnectMode::proxy);
    const VpnKeyPtr excluded = makeKey({QStringLiteral("Russia 1"), QStringLiteral("Ukraine 2")});
    connectAndSettle(excluded);
    ASSERT_EQ(p.state(), State::connect);
    // The balancer reports its choice; the client pins nothing.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return p.locationMonitor().locations().active != nullptr; }, 5000));
    EXPECT_FALSE(xrayCalls().contains("OverrideBalancerTarget"));

    // Reconnecting the same key keeps the server the balancer used, so again nothing is pinned.
    connectAndSettle(excluded);
    ASSERT_EQ(p.state(), State::connect);
    // Checking at once would prove little, since the client may not have read the balancer yet.
    // Waiting for one more GetBalancerInfo than now shows that it has asked again after the
    // reconnect.
    const int readings = static_cast<int>(xrayCalls().count("GetBalancerInfo"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return xrayCalls().count("GetBalancerInfo") > readings; }, 5000));
    EXPECT_FALSE(xrayCalls().contains("OverrideBalancerTarget"));
}

TEST_F(ConnectionProviderTest, StopFailureIsReportedAndTheStateStillReachesDisconnect) {
    auto& p = make();
    // With the helper library gone, the stop cannot be carried out. No connect is needed first,
    // because disconnect() attempts the stop regardless.
    QFile::remove(libWin("libtalvovpn.so"));
    p.disconnect();
    // The error is there as soon as disconnect() returns, before any waiting.
    ASSERT_TRUE(p.errorMessage());
    EXPECT_TRUE(p.errorMessage()->startsWith(ConnectionProvider::stoppingFailed))
        << p.errorMessage()->toStdString();
    EXPECT_TRUE(waitForState(State::disconnect));
}

// ---- The failure table: one row per failing step, its text and its clean-up. ----

namespace {

struct FailureRow {
    // Becomes part of the test's name, so it must be unique in the table and made of letters,
    // digits and underscores, as GoogleTest requires.
    const char* name;
    ConnectMode mode;
    // Prepares the failure, and what the controller is made with; none: the deployment has no
    // connectivity check address, without which Xray gets no document.
    std::function<void(ConnectionProvider::Config&)> arrange;
    const QString* prefix;  // a static of another file: taken by address
    QString text;           // the rest of the message; empty: any
    // Calls of the helper library expected after the last AssignToJobObject (or all calls).
    QStringList cleanUpCalls;
    // Counts the cores handed to AssignToJobObject, including one whose assignment was refused;
    // none of them may still run at the end.
    int coresStarted;
};

// The API channel cannot be made.
void refuseChannel(ConnectionProvider::Config& config) {
    config.channelFactory = [](QString, int) -> Result<std::shared_ptr<XrayApiClient>> {
        return failure(QStringLiteral("no channel today"));
    };
}

// Held across the row's run so its port stays taken.
QTcpServer* heldPort = nullptr;

void occupyOnlyPortOfRange(ConnectionProvider::Config& config) {
    // Port 0 lets the system choose a free port. The range is then narrowed to that port alone,
    // which is taken, so the search for the first port already finds nothing.
    heldPort = new QTcpServer;
    heldPort->listen(QHostAddress::LocalHost, 0);
    config.portRange = {heldPort->serverPort(), heldPort->serverPort()};
}

// The rows follow the order of the connect sequence. FreeString opens the clean-up of each row
// that got as far as AssignToJobObject, since it follows that call even when the answer is an
// error. SetSystemProxy null appears from the proxy step on, in VPN mode too; earlier failures
// leave the proxy alone. No row expects StopSingBox: a failed connect ends its cores without it.
// In the two write rows a directory stands at the configuration's name, so no file can be put
// there.
const FailureRow failureRows[] = {
    {"ports",
     ConnectMode::vpn,
     [](ConnectionProvider::Config& config) { occupyOnlyPortOfRange(config); },
     &ConnectionProvider::findPortsFailed,
     {},
     {},
     0},
    {"secondPort",
     ConnectMode::proxy,
     [](ConnectionProvider::Config& config) {
         // The range holds exactly one free port. The first search takes it and the second is left
         // with none.
         const int port = FakeCores::freeLoopbackPort();
         config.portRange = {port, port};
     },
     &ConnectionProvider::findPortsFailed,
     {},
     {},
     0},
    {"writeSingBox",
     ConnectMode::vpn,
     [](ConnectionProvider::Config&) { QDir().mkpath(QStringLiteral("lib_win/singconfig.json")); },
     &ConnectionProvider::singBoxWriteFailed,
     {},
     {},
     0},
    {"xrayText", ConnectMode::vpn, nullptr, &ConnectionProvider::xrayConfigFailed, {}, {}, 0},
    {"writeXray",
     ConnectMode::proxy,
     [](ConnectionProvider::Config&) { QDir().mkpath(QStringLiteral("lib_win/xrayconfig.json")); },
     &ConnectionProvider::xrayWriteFailed,
     {},
     {},
     0},
    {"startSingBox",
     ConnectMode::vpn,
     [](ConnectionProvider::Config&) { QFile::remove(QStringLiteral("lib_win/sing-box")); },
     &ConnectionProvider::singBoxStartFailed,
     {},
     {},
     0},
    {"assignSingBox",
     ConnectMode::vpn,
     [](ConnectionProvider::Config&) {
         // The answer of the helper library must appear word for word after the prefix of the
         // message.
         FakeNative::script({{"AssignToJobObject", "Error: denied"}});
     },
     &ConnectionProvider::singBoxAssignFailed,
     QStringLiteral("Error: denied"),
     {QStringLiteral("FreeString")},
     1},
    {"startXrayVpn",
     ConnectMode::vpn,
     [](ConnectionProvider::Config&) { QFile::remove(QStringLiteral("lib_win/xray")); },
     &ConnectionProvider::xrayStartFailed,
     {},
     {QStringLiteral("FreeString")},
     1},
    {"assignXrayVpn",
     ConnectMode::vpn,
     [](ConnectionProvider::Config&) {
         // The array is answered one item per call: sing-box, assigned first, gets success, and
         // Xray gets the error. That is why two cores count as started.
         FakeNative::script({{"AssignToJobObject", json::array({"success", "Job Error 5"})}});
     },
     &ConnectionProvider::xrayAssignFailed,
     QStringLiteral("Job Error 5"),
     {QStringLiteral("FreeString")},
     2},
    {"assignXrayProxy",
     ConnectMode::proxy,
     [](ConnectionProvider::Config&) {
         // One answer is enough, as Xray is the only core in proxy mode.
         FakeNative::script({{"AssignToJobObject", "Error"}});
     },
     &ConnectionProvider::xrayAssignFailed,
     QStringLiteral("Error"),
     {QStringLiteral("FreeString")},
     1},
    {"systemProxyCase",
     ConnectMode::proxy,
     [](ConnectionProvider::Config&) {
         // Only the exact word success counts, so a capital S is a failure. The second item
         // answers the call that clears the proxy during the clean-up.
         FakeNative::script({{"SetSystemProxy", json::array({"Success", "success"})}});
     },
     &ConnectionProvider::systemProxyFailed,
     QStringLiteral("Success"),
     {QStringLiteral("FreeString"), QStringLiteral("SetSystemProxy PORT"),
      QStringLiteral("SetSystemProxy null")},
     1},
    {"systemProxySpace",
     ConnectMode::proxy,
     [](ConnectionProvider::Config&) {
         // A trailing space is a failure as well: the answer is compared untrimmed, and the
         // message keeps the space.
         FakeNative::script({{"SetSystemProxy", json::array({"success ", "success"})}});
     },
     &ConnectionProvider::systemProxyFailed,
     QStringLiteral("success "),
     {QStringLiteral("FreeString"), QStringLiteral("SetSystemProxy PORT"),
      QStringLiteral("SetSystemProxy null")},
     1},
    {"channelVpn",
     ConnectMode::vpn,
     refuseChannel,
     &ConnectionProvider::channelCreateFailed,
     QStringLiteral("no channel today"),
     {QStringLiteral("FreeString"), QStringLiteral("SetSystemProxy null")},
     2},
    {"channelProxy",
     ConnectMode::proxy,
     refuseChannel,
     &ConnectionProvider::channelCreateFailed,
     QStringLiteral("no channel today"),
     {QStringLiteral("FreeString"), QStringLiteral("SetSystemProxy PORT"),
      QStringLiteral("SetSystemProxy null")},
     1},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FailureRow. Without it a failing row would be printed as raw bytes.
void PrintTo(const FailureRow& row, std::ostream* os) {
    *os << row.name;
}

class ConnectFailure : public ConnectionProviderFixture,
                       public testing::WithParamInterface<FailureRow> {
protected:
    // The port is released here and not in the test body, because a failing ASSERT leaves the body
    // early. For rows that hold no port the pointer is null and the delete does nothing.
    ~ConnectFailure() override {
        delete heldPort;
        heldPort = nullptr;
    }
};

}  // namespace

// Runs one row of the table: arranges the failure, connects once, then checks the message, the
// notifications, the calls made to the helper library and that no core is left.
TEST_P(ConnectFailure, GivesItsTextAndCleansUp) {
    const FailureRow& row = GetParam();
    // Read only now. The table is itself built during static initialisation, when the strings of
    // another file may not have been constructed yet.
    const QString& prefix = *row.prefix;
    if (!row.arrange) {
        deployment.connectivityCheckUrl.reset();  // no document for Xray without it
    }
    ConnectionProvider::Config made = config();
    if (row.arrange) {
        row.arrange(made);
    }
    make(row.mode, std::move(made));
    const VpnKeyPtr key = simpleKey();
    connectAndSettle(key);

    ASSERT_EQ(provider->state(), State::disconnect);
    ASSERT_TRUE(provider->errorMessage());
    const QString message = *provider->errorMessage();
    EXPECT_TRUE(message.startsWith(prefix)) << message.toStdString();
    // Also holds for rows that leave the text open: the prefix alone is not enough, some reason
    // has to follow it.
    EXPECT_GT(message.size(), prefix.size()) << message.toStdString();
    if (!row.text.isEmpty()) {
        EXPECT_EQ(message, prefix + row.text);
    }
    // Straight from connecting to disconnect, in one notification with the text.
    EXPECT_EQ(stateWalk(), (std::vector{State::connecting, State::disconnect}));
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen.back().errorMessage, message);
    EXPECT_EQ(provider->currentKey(), key);
    EXPECT_EQ(provider->apiChannel(), nullptr);

    const QList<qint64> started = assignedPids();
    EXPECT_EQ(started.size(), row.coresStarted);
    QStringList calls = FakeNative::calls();
    // Index of the last assignment, or -1 if there was none, in which case mid(0) keeps the whole
    // list. For assignXrayVpn the calls are assign, FreeString, assign, FreeString: the index is 2
    // and mid(3) leaves the one FreeString expected.
    const int lastAssign = [&] {
        for (int i = calls.size() - 1; i >= 0; --i) {
            if (calls[i].startsWith(QStringLiteral("AssignToJobObject"))) {
                return i;
            }
        }
        return -1;
    }();
    calls = calls.mid(lastAssign + 1);
    QStringList expected = row.cleanUpCalls;
    // The port is known only after the run, so PORT in the row is replaced with the one written to
    // the configuration; with port 5000 the entry becomes SetSystemProxy 5000. Rows that fail
    // before this file is written have no PORT to replace.
    if (const json config = readJson(libWin("xrayconfig.json")); config.is_object()) {
        expected.replaceInStrings(QStringLiteral("PORT"),
                                  QString::number(config["inbounds"][0]["port"].get<int>()));
    }
    EXPECT_EQ(calls, expected);
    EXPECT_TRUE(noCoreRuns());
}

// The row's name ends the test's name, as in
// ConnectionProvider/ConnectFailure.GivesItsTextAndCleansUp/ports, which allows a single row to be
// run with a filter.
INSTANTIATE_TEST_SUITE_P(ConnectionProvider, ConnectFailure, testing::ValuesIn(failureRows),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- A disconnect while the connect sequence waits abandons it. ----

namespace {

struct AbandonRow {
    const char* name;
    Wait wait;
    ConnectMode mode;
};

// A row is valid only if its mode reaches the wait; otherwise the test fails on fired. The adapter
// waits also occur in proxy mode, as the adapterRemoval row shows.
const AbandonRow abandonRows[] = {
    {"reconnectPauseProxy", Wait::reconnectPause, ConnectMode::proxy},
    {"reconnectPauseVpn", Wait::reconnectPause, ConnectMode::vpn},
    {"adapterCount", Wait::adapterCount, ConnectMode::vpn},
    {"adapterRemoval", Wait::adapterRemoval, ConnectMode::proxy},
    {"singBoxStart", Wait::singBoxStart, ConnectMode::vpn},
    {"xrayStartVpn", Wait::xrayStart, ConnectMode::vpn},
    {"xrayStartProxy", Wait::xrayStart, ConnectMode::proxy},
    {"settlePauseVpn", Wait::settlePause, ConnectMode::vpn},
    {"settlePauseProxy", Wait::settlePause, ConnectMode::proxy},
};

void PrintTo(const AbandonRow& row, std::ostream* os) {
    *os << row.name;
}

class ConnectAbandoned : public ConnectionProviderFixture,
                         public testing::WithParamInterface<AbandonRow> {};

}  // namespace

// Disconnects from inside the chosen wait and checks that the rest of the sequence, which still
// runs to its end, brings nothing back to life.
TEST_P(ConnectAbandoned, LeavesNoCoreProxyOrChannelBehind) {
    const AbandonRow& row = GetParam();
    auto& p = make(row.mode);
    const VpnKeyPtr key = simpleKey();
    // This pause comes only when a connection is being replaced, so one has to be made first,
    // before onWait is set.
    if (row.wait == Wait::reconnectPause) {
        connectAndSettle(simpleKey());
        ASSERT_EQ(p.state(), State::connect);
    }
    bool fired = false;
    onWait = [&](Wait wait) {
        // The abandoned sequence goes on through its later waits and may call this again; the flag
        // keeps it to a single disconnect.
        if (wait == row.wait && !fired) {
            fired = true;
            p.disconnect();  // as a "FATAL" line or the tray's Quit would
        }
    };
    QCoro::waitFor(p.connect(key));
    ASSERT_TRUE(waitForState(State::disconnect));
    EXPECT_TRUE(fired);
    // The abandoned sequence has passed every pause it had left and ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.sequencesInFlight() == 0; }, 10000));
    EXPECT_EQ(p.state(), State::disconnect);
    EXPECT_EQ(p.currentKey(), nullptr);
    EXPECT_EQ(p.apiChannel(), nullptr);
    EXPECT_FALSE(p.tunControllerPort());
    EXPECT_TRUE(noCoreRuns());
    const QStringList proxy = proxyCalls();
    // When the sequence is left early there may be no proxy call at all. If there are some, the
    // last one must have cleared the proxy.
    if (!proxy.isEmpty()) {
        EXPECT_EQ(proxy.last(), QStringLiteral("SetSystemProxy null"));
    }
    // A sequence that ended late must not have reported another state after the disconnect.
    EXPECT_EQ(stateWalk().back(), State::disconnect);
}

INSTANTIATE_TEST_SUITE_P(ConnectionProvider, ConnectAbandoned, testing::ValuesIn(abandonRows),
                         [](const auto& info) { return std::string(info.param.name); });

// Every port of the range but one is held by the test. The search for the second port is
// bounded and leaves the event loop turning, so it ends in the usual error, and a disconnect
// (the tray's Quit, SIGTERM) made during it acts at once. It once spun for minutes without a
// turn of the loop, deaf to both.
TEST_F(ConnectionProviderTest, ACrowdedPortRangeLeavesTheLoopTurning) {
    const CrowdedRange held(200, 1);
    // With exactly one free port the first search succeeds and the second has to go through the
    // crowded range in vain, which is the search under test.
    ASSERT_EQ(held.freePorts.size(), 1);
    for (const bool leaveDuringTheSearch : {false, true}) {
        SCOPED_TRACE(leaveDuringTheSearch ? "left during the search" : "searched to the end");
        ConnectionProvider::Config made = config();
        made.portRange = held.range;
        auto& p = make(ConnectMode::proxy, std::move(made));
        int turns = 0;
        QTimer ticker;
        // A timer with interval 0 fires whenever the event loop turns, so turns stays at 0 for as
        // long as the loop is blocked.
        ticker.setInterval(0);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            // Acts on the first turn only, which comes while the connect is being awaited; later
            // turns are just counted.
            if (++turns == 1 && leaveDuringTheSearch) {
                p.disconnect();
            }
        });
        ticker.start();
        QCoro::waitFor(p.connect(simpleKey()));
        ASSERT_TRUE(waitForState(State::disconnect));
        ASSERT_TRUE(QTest::qWaitFor([&] { return p.sequencesInFlight() == 0; }, 10000));
        // The lambda refers to turns and p of this round, so the timer is stopped before they go
        // out of use.
        ticker.stop();
        EXPECT_GT(turns, 0);
        EXPECT_EQ(p.state(), State::disconnect);
        if (leaveDuringTheSearch) {
            // Leaving on purpose is no failure and must not show an error. The text on the right
            // is evaluated only when the check fails, that is, when there is a message to
            // dereference.
            EXPECT_FALSE(p.errorMessage().has_value()) << p.errorMessage()->toStdString();
        } else {
            ASSERT_TRUE(p.errorMessage().has_value());
            EXPECT_TRUE(p.errorMessage()->startsWith(ConnectionProvider::findPortsFailed))
                << p.errorMessage()->toStdString();
        }
        EXPECT_TRUE(FakeCores::runningCores().isEmpty());
        // No proxy was ever set; a disconnect clears it all the same.
        for (const QString& call : proxyCalls()) {
            EXPECT_EQ(call, QStringLiteral("SetSystemProxy null"));
        }
    }
}

TEST_F(ConnectionProviderTest, FatalWhileConnectingAbandonsTheSequence) {
    // With a delay of 0 sing-box prints its fatal line as soon as it starts, while the sequence
    // still has Xray and the later steps ahead of it.
    TestEnv::writeFile(QStringLiteral("lib_win/fake_sing_box.json"), R"({"fatalAfterMs":0})");
    auto& p = make();
    QCoro::waitFor(p.connect(simpleKey()));
    ASSERT_TRUE(waitForState(State::disconnect));
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.sequencesInFlight() == 0; }, 10000));
    EXPECT_EQ(p.state(), State::disconnect);
    // The message names the core's own words; the abandoned sequence must not replace them with an
    // error of a later step.
    EXPECT_EQ(p.errorMessage(),
              ConnectionProvider::singBoxError + "FATAL: fake sing-box was told to fail\n");
    const auto walk = stateWalk();
    // A failed step goes straight from connecting to disconnect, whereas a fatal line passes
    // through disconnecting even during a connect.
    EXPECT_NE(std::find(walk.begin(), walk.end(), State::disconnecting), walk.end());
    EXPECT_EQ(p.apiChannel(), nullptr);
    EXPECT_TRUE(noCoreRuns());
}
