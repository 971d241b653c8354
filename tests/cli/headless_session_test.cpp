/*
 * Runs HeadlessSession inside the test process, feeds it command lines and checks the JSON lines
 * it writes into a string. startSession builds the controller, attaches a session to it and
 * records the code that comes with finished. The helpers parse the whole string anew on each call,
 * so a wait is a repeated look at everything written so far while the event loop runs. Tests that
 * start several sessions must drop the session before its provider and clear the output and exit
 * code in between, or one case would see the results of another.
 */
#include <QFile>
#include <QTextStream>
#include <functional>

#include "cli/headless_session.h"
#include "unit/connection/connection_provider_fixture.h"

// The session in-process, on the real controller with the fake cores and short pauses.

using json = nlohmann::ordered_json;
using State = ConnectionProviderState;

namespace {

class HeadlessSessionTest : public ConnectionProviderFixture {
protected:
    // The default poll interval of an hour keeps polls out of a test, so its lines come from
    // commands and state changes; a test about polling passes a short one.
    HeadlessSession& startSession(VpnKeyPtr key,
                                  std::chrono::milliseconds poll = std::chrono::hours(1)) {
        make(ConnectMode::vpn, poll);
        session = std::make_unique<HeadlessSession>(*provider, std::move(key), out);
        // Connected before start(), so that a session that finishes at once is still noticed.
        QObject::connect(session.get(), &HeadlessSession::finished,
                         [this](int code) { exitCode = code; });
        session->start();
        return *session;
    }

    // Every line written so far; each must be one JSON object.
    std::vector<json> events() {
        std::vector<json> parsed;
        for (const QString& line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            // With exceptions off, a line that is not JSON becomes a discarded value, which fails
            // the check below and prints the line instead of throwing.
            parsed.push_back(json::parse(line.toStdString(), nullptr, false));
            EXPECT_TRUE(parsed.back().is_object()) << line.toStdString();
        }
        return parsed;
    }

    std::vector<json> eventsOf(const std::string& kind) {
        std::vector<json> found;
        for (json& event : events()) {
            if (event.value("event", "") == kind) {
                found.push_back(std::move(event));
            }
        }
        return found;
    }

    std::vector<std::string> states() {
        std::vector<std::string> walk;
        for (const json& event : eventsOf("state")) {
            walk.push_back(event["state"]);
        }
        return walk;
    }

    // Searches from the first line on, so an event written before the call satisfies it at once.
    // To check what holds now, look at the last line instead.
    bool waitForEvent(const std::function<bool(const json&)>& wanted, int ms = 5000) {
        return QTest::qWaitFor(
            [&] {
                for (const json& event : events()) {
                    if (wanted(event)) {
                        return true;
                    }
                }
                return false;
            },
            ms);
    }

    bool waitForExit() {
        return QTest::qWaitFor([&] { return exitCode.has_value(); }, 10000);
    }

    static std::vector<std::string> tagsOf(const json& locations) {
        std::vector<std::string> tags;
        for (const json& server : locations["servers"]) {
            tags.push_back(server["tag"]);
        }
        return tags;
    }

    // The order matters: members are destroyed in reverse, so the session goes before the stream
    // it writes to, and the stream before its string.
    QString output;
    QTextStream out{&output};
    std::unique_ptr<HeadlessSession> session;
    // Empty until the session finishes, which tells a running session from one that ended with 0.
    std::optional<int> exitCode;
};

}  // namespace

// Needs no controller: the events are built by static functions from plain data.
TEST(HeadlessSessionEvents, EachEventIsOneCompactJsonObject) {
    KeyLocations key;
    // The titles and pings cover a quote that must be escaped, a server without a ping, which must
    // give null rather than 0, and a very large ping that must pass unchanged.
    for (const auto& [tag, title, ping] :
         std::vector<std::tuple<QString, QString, std::optional<int>>>{
             {"t1", "Finland", 75}, {"t2", "Ger\"many", std::nullopt}, {"t3", "Japan", 99999999}}) {
        auto server = std::make_shared<VlessStaticNew>();
        server->tag = tag;
        server->title = title;
        // A server not yet measured has no entry in pings at all.
        if (ping) {
            key.pings.insert(tag, *ping);
        }
        key.servers.append(server);
    }
    // Comparing the dumped text also fixes the order of the fields and the lack of spaces. In the
    // error case the line break must come out as a backslash and an n, since a real one would
    // split the event over two lines.
    const struct {
        const char* name;
        json event;
        const char* line;
    } cases[] = {
        {"state", HeadlessSession::stateEvent(State::connecting),
         R"({"event":"state","state":"connecting"})"},
        {"state", HeadlessSession::stateEvent(State::reconnecting),
         R"({"event":"state","state":"reconnecting"})"},
        {"state", HeadlessSession::stateEvent(State::disconnect),
         R"({"event":"state","state":"disconnect"})"},
        {"error with a line break", HeadlessSession::errorEvent("Xray error: FATAL\n"),
         R"({"event":"error","message":"Xray error: FATAL\n"})"},
        {"automatic choice", HeadlessSession::locationsEvent(key, false),
         R"({"event":"locations","online":false,"active":null,"pinned":null,"servers":[)"
         R"({"tag":"t1","title":"Finland","ping":75},{"tag":"t2","title":"Ger\"many","ping":null},)"
         R"({"tag":"t3","title":"Japan","ping":99999999}]})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.event.dump(), c.line) << c.name;
    }
    // Two different servers, so that mixing up active and pinned would show. The events above were
    // built earlier and keep their nulls.
    key.active = key.servers[2];
    key.pinned = key.servers[0];
    const json pinned = HeadlessSession::locationsEvent(key, true);
    EXPECT_EQ(pinned["online"], true);
    EXPECT_EQ(pinned["active"], "t3");
    EXPECT_EQ(pinned["pinned"], "t1");
}

TEST_F(HeadlessSessionTest, CommandsThatCannotBeCarriedOutAnswerAnErrorAndChangeNothing) {
    HeadlessSession& s = startSession(simpleKey());
    // Still connecting: the controller would drop a pin silently.
    s.handleCommand("auto");
    // Both commands are refused, not queued; their two errors come first in the list checked
    // below.
    s.handleCommand("pin tag-0");
    ASSERT_TRUE(waitForState(State::connect));
    // The automatic first pin has gone out.
    ASSERT_TRUE(
        QTest::qWaitFor([] { return xrayCalls().contains("OverrideBalancerTarget"); }, 5000));
    // The automatic pin must have settled before the log is read, or its own call could be taken
    // for one made by the bad commands.
    ASSERT_TRUE(waitForEvent(
        [](const json& e) { return e["event"] == "locations" && e["pinned"] == "tag-0"; }));
    const QByteArray callsBefore = xrayCalls();
    const std::string storedSort = toName(Preferences().readVlessSortType()).toStdString();

    // Nine bad commands and two blank lines. The blank ones are ignored without an error, so with
    // the two refusals above 2 + 9 = 11 errors are expected.
    const QStringList lines = {"frob",
                               "pin",
                               "pin tag-0 tag-1",
                               "sort",
                               "sort byName",
                               "auto now",
                               "quit now",
                               "PIN tag-1",
                               "pin no-such-tag",
                               "   ",
                               ""};
    for (const QString& line : lines) {
        s.handleCommand(line);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return eventsOf("error").size() >= 11; }, 5000));
    // Gives a surplus error the chance to arrive, so that the exact comparison below would catch
    // it.
    QCoreApplication::processEvents();
    std::vector<std::string> messages;
    for (const json& e : eventsOf("error")) {
        messages.push_back(e["message"]);
    }
    // The answers keep the order of the commands and quote the line as given. Commands are
    // case-sensitive, and a surplus word makes even a known one unknown.
    EXPECT_EQ(messages,
              (std::vector<std::string>{"not connected: auto", "not connected: pin tag-0",
                                        "unknown command: frob", "unknown command: pin",
                                        "unknown command: pin tag-0 tag-1", "unknown command: sort",
                                        "unknown command: sort byName", "unknown command: auto now",
                                        "unknown command: quit now", "unknown command: PIN tag-1",
                                        "no server of the key has the tag no-such-tag"}));
    EXPECT_EQ(provider->state(), State::connect);
    EXPECT_FALSE(exitCode.has_value());
    // The log only grows, so what follows the earlier length is what the commands caused.
    EXPECT_FALSE(xrayCalls().mid(callsBefore.size()).contains("OverrideBalancerTarget"));
    EXPECT_EQ(toName(Preferences().readVlessSortType()).toStdString(), storedSort);
}

TEST_F(HeadlessSessionTest, LocationsFollowPinsSortsAndEveryPoll) {
    scriptXray(R"({"delays":[{"tag":"tag-0","delay":301},{"tag":"tag-1","delay":151},
                             {"tag":"tag-2","delay":99999999}]})");
    // The titles get tag-0 to tag-2 in this order, which differs from both the order by ping and
    // the alphabetical one, so each sort is visible.
    HeadlessSession& s =
        startSession(makeKey({"Germany", "Finland", "Austria"}), std::chrono::milliseconds(300));
    ASSERT_TRUE(waitForState(State::connect));
    // Halved pings, sorted by them, and the automatic first pin (made before the pings came).
    ASSERT_TRUE(waitForEvent([](const json& e) {
        return e["event"] == "locations" && e["pinned"] == "tag-0" && e["active"] == "tag-0" &&
               e["online"] == true && e["servers"][0]["ping"] == 75;
    }));
    // Integer halves: 301 gives 150 and 151 gives 75, while 99999999 is kept as it is. By ping
    // that makes tag-1, tag-0, tag-2.
    const json measured = eventsOf("locations").back();
    EXPECT_EQ(tagsOf(measured), (std::vector<std::string>{"tag-1", "tag-0", "tag-2"}));
    EXPECT_EQ(measured["servers"][1]["ping"], 150);
    EXPECT_EQ(measured["servers"][2]["ping"], 99999999);

    s.handleCommand("pin tag-1");
    EXPECT_TRUE(waitForEvent([](const json& e) {
        return e["event"] == "locations" && e["pinned"] == "tag-1" && e["active"] == "tag-1";
    }));
    s.handleCommand("auto");
    // Looks at the last line only, because a line from before the first pin could also have a null
    // there.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return eventsOf("locations").back()["pinned"].is_null(); }, 5000));
    s.handleCommand("sort byAlphabet");
    // Austria, Finland, Germany.
    EXPECT_TRUE(waitForEvent([](const json& e) {
        return e["event"] == "locations" &&
               tagsOf(e) == std::vector<std::string>{"tag-2", "tag-1", "tag-0"};
    }));

    // Nothing changes any more, yet every poll still gives its line.
    const size_t before = eventsOf("locations").size();
    // Three more lines at 300 ms apart take about a second, well within the limit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return eventsOf("locations").size() >= before + 3; }, 5000));
    for (const json& e : eventsOf("locations")) {
        EXPECT_EQ(e["servers"].size(), 3u);
    }
}

// The second case stops before the connection is up, so its walk goes from connecting straight to
// disconnecting and never shows connect.
TEST_F(HeadlessSessionTest, AStopAskedForEndsWithZeroOnceDisconnected) {
    const struct {
        const char* name;
        State stopIn;
        std::vector<std::string> states;
    } cases[] = {
        {"connected", State::connect, {"connecting", "connect", "disconnecting", "disconnect"}},
        {"still connecting", State::connecting, {"connecting", "disconnecting", "disconnect"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        output.clear();
        exitCode.reset();
        HeadlessSession& s = startSession(simpleKey());
        // Waits for the state to stop in, so that quit arrives at that stage and not earlier.
        ASSERT_TRUE(waitForState(c.stopIn));
        s.handleCommand("quit");
        s.stop();  // a signal on top of it changes nothing
        ASSERT_TRUE(waitForExit());
        EXPECT_EQ(*exitCode, 0);
        EXPECT_EQ(states(), c.states);
        EXPECT_TRUE(eventsOf("error").empty());
        EXPECT_TRUE(noCoreRuns());
        // Exactly one call although the stop was asked for twice. The count is per case, which is
        // why the log is removed at the end of each round.
        EXPECT_EQ(FakeNative::calls().filter("StopSingBox").size(), 1);
        // The session was given a reference to the provider, so it has to go first.
        session.reset();
        provider.reset();
        QFile::remove(libWin("fake_native_calls.log"));
    }
}

// A core that never starts leads from connecting directly to disconnect. One that fails after
// connecting is taken down through disconnecting first. Both end with one error and the code 1.
TEST_F(HeadlessSessionTest, AConnectionThatFailsEndsWithItsErrorAndOne) {
    const struct {
        const char* name;
        std::function<void()> arrange;
        std::vector<std::string> states;
        QString errorStart;
    } cases[] = {
        {"xray cannot start",
         [] { QFile::remove(libWin("xray")); },
         {"connecting", "disconnect"},
         ConnectionProvider::xrayStartFailed},
        {"xray prints FATAL",
         [] { scriptXray(R"({"fatalAfterMs":300})"); },
         {"connecting", "connect", "disconnecting", "disconnect"},
         ConnectionProvider::xrayError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Before the session starts, because the fake core has to be missing or scripted by the
        // time it is launched.
        c.arrange();
        startSession(simpleKey());
        ASSERT_TRUE(waitForExit());
        EXPECT_EQ(*exitCode, 1);
        EXPECT_EQ(states(), c.states);
        const auto errors = eventsOf("error");
        ASSERT_EQ(errors.size(), 1u);
        // Only the start is fixed; the details after it may vary.
        EXPECT_TRUE(QString::fromStdString(errors[0]["message"]).startsWith(c.errorStart))
            << errors[0].dump();
        // Shown once.
        EXPECT_EQ(provider->errorMessage(), std::nullopt);
        EXPECT_TRUE(noCoreRuns());
        session.reset();
        provider.reset();
        output.clear();
        exitCode.reset();
        // Puts the fake cores back: the first case deleted xray, and the second needs it to run.
        FakeCores::install();
    }
}
