/*
 * Runs the gRPC client for Xray's API against a fake Xray process on a loopback port, and checks
 * the channel arguments it is built with. A test creates FakeXray, asserts serving, then points a
 * client at its port. A JSON script file steers the answers, and a log in the same lib_win folder
 * shows which calls arrived. Client calls return QCoro tasks, which QCoro::waitFor brings to
 * completion from these plain test functions. The module tests obtain the client through
 * XrayApiModule instead, and check the error when its library is not found.
 */
#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <qcoro/qcorotask.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QThread>

#include "connection/grpc_xray_api_client.h"
#include "connection/xray_api_module.h"
#include "support/fake_cores.h"
#include "support/test_env.h"

namespace {

// Must match the balancer tag in the configuration FakeXray writes: a request for another tag
// fails, as FailuresBecomeTexts shows.
const QString balancer = QStringLiteral("auto-leastping");

// The fake Xray of tests/fakes on a free API port, with a configuration of three servers.
class FakeXray {
public:
    // Both files are written before the process starts. A constructor cannot use ASSERT_*, so the
    // outcome goes into serving and each test asserts it.
    explicit FakeXray(const QByteArray& script = "{}") {
        port = FakeCores::freeLoopbackPort();
        const QString config =
            QStringLiteral(
                R"({"inbounds":[{"listen":"127.0.0.1","port":1,"protocol":"socks","tag":"socks-in"},)"
                R"({"tag":"api-in","listen":"127.0.0.1","port":%1,"protocol":"dokodemo-door"}],)"
                R"("outbounds":[{"protocol":"vless","tag":"a"},{"protocol":"vless","tag":"b"},)"
                R"({"protocol":"vless","tag":"c"},{"protocol":"dns","tag":"dns-out"}],)"
                R"("routing":{"balancers":[{"tag":"auto-leastping","selector":["b","c"]}]}})")
                .arg(port);
        TestEnv::writeFile(QStringLiteral("lib_win/fake_xray.json"), script);
        const QString path =
            TestEnv::writeFile(QStringLiteral("lib_win/xrayconfig.json"), config.toUtf8());
        process.start(FakeCores::fakeXrayProgram(),
                      {QStringLiteral("run"), QStringLiteral("-c"), path});
        // qWaitFor keeps the event loop running while it polls. After ten seconds without success
        // it returns false, which leaves serving false.
        serving = QTest::qWaitFor(
            [] {
                return FakeCores::started(TestEnv::dir() + QStringLiteral("/lib_win"), "fake_xray")
                    .has_value();
            },
            10000);
    }
    // kill() only asks for the end of the process; the wait keeps the QProcess from being
    // destroyed while its child still runs.
    ~FakeXray() {
        process.kill();
        process.waitForFinished();
    }
    // Replaces the answers of a running fake: the override test sees the new ones without
    // restarting the process.
    void script(const QByteArray& json) {
        TestEnv::writeFile(QStringLiteral("lib_win/fake_xray.json"), json);
    }

    QProcess process;
    int port = 0;
    bool serving = false;
};

}  // namespace

// Sorts the raw arguments by type so that the integers can be compared as one whole map: a missing
// or an additional integer fails just like a wrong value.
TEST(XrayApiClient, ChannelArguments) {
    const grpc::ChannelArguments args = GrpcXrayApiClient::channelArguments();
    grpc_channel_args raw{};
    args.SetChannelArgs(&raw);  // points into `args`
    std::map<std::string, int> ints;
    std::map<std::string, std::string> texts;
    for (size_t i = 0; i < raw.num_args; ++i) {
        if (raw.args[i].type == GRPC_ARG_INTEGER) {
            ints[raw.args[i].key] = raw.args[i].value.integer;
        } else if (raw.args[i].type == GRPC_ARG_STRING) {
            texts[raw.args[i].key] = raw.args[i].value.string;
        }
    }
    // grpc++'s own user agent, untouched.
    ASSERT_EQ(texts.size(), 1u);
    // rfind with start position 0 can match only at the very beginning, so this checks the prefix
    // and leaves the version after it open.
    EXPECT_EQ(texts[GRPC_ARG_PRIMARY_USER_AGENT_STRING].rfind("grpc-c++/", 0), 0u);
    // Times are in milliseconds: 300000 is five minutes, 3000000 is fifty minutes and 20000 is
    // twenty seconds. INT_MAX as the keepalive time is gRPC's way to send no keepalive pings.
    const std::map<std::string, int> expected{
        {GRPC_ARG_CLIENT_IDLE_TIMEOUT_MS, 300000},    {GRPC_ARG_MIN_RECONNECT_BACKOFF_MS, 3000000},
        {GRPC_ARG_KEEPALIVE_TIME_MS, INT_MAX},        {GRPC_ARG_KEEPALIVE_TIMEOUT_MS, 20000},
        {GRPC_ARG_KEEPALIVE_PERMIT_WITHOUT_CALLS, 0},
    };
    EXPECT_EQ(ints, expected);  // nothing else: back-off and user agent stay the defaults
}

TEST(XrayApiClient, ReadsDelaysOnTheCallingThread) {
    // The answer lists c before a, the reverse of the configuration, so the checks below also show
    // that the client keeps the order of the answer and passes the delays on unchanged.
    FakeXray xray(R"({"delays":[{"tag":"c","delay":151},{"tag":"a","delay":99999999}]})");
    ASSERT_TRUE(xray.serving);
    GrpcXrayApiClient client(QStringLiteral("127.0.0.1"), xray.port);
    QThread* resumedOn = nullptr;
    // The captures by reference hold because waitFor does not return before the coroutine has
    // finished, and the lambda lives until the end of this full expression.
    const auto reply = QCoro::waitFor([&]() -> QCoro::Task<Result<QList<OutboundDelay>>> {
        auto r = co_await client.getOutboundStatus();
        // Runs after the co_await has resumed, so it records the thread on which the client hands
        // back its reply.
        resumedOn = QThread::currentThread();
        co_return r;
    }());
    ASSERT_TRUE(reply.has_value()) << reply.error().text.toStdString();
    ASSERT_EQ(reply.value().size(), 2);
    EXPECT_EQ(reply.value().at(0).outboundTag, QStringLiteral("c"));
    EXPECT_EQ(reply.value().at(0).delay, 151);
    EXPECT_EQ(reply.value().at(1).outboundTag, QStringLiteral("a"));
    EXPECT_EQ(reply.value().at(1).delay, 99999999);
    EXPECT_EQ(resumedOn, QCoreApplication::instance()->thread());
}

TEST(XrayApiClient, OverrideShowsInBalancerInfoAndEmptyTargetClearsIt) {
    FakeXray xray;
    ASSERT_TRUE(xray.serving);
    GrpcXrayApiClient client(QStringLiteral("127.0.0.1"), xray.port);

    auto info = QCoro::waitFor(client.getBalancerInfo(balancer));
    ASSERT_TRUE(info.has_value()) << info.error().text.toStdString();
    EXPECT_EQ(info.value().overrideTarget, QString());
    // With neither an override nor a scripted target the answer is b, the first tag of the
    // balancer's selector of b and c.
    EXPECT_EQ(info.value().principleTargetTags, QStringList{"b"});

    ASSERT_TRUE(QCoro::waitFor(client.overrideBalancerTarget(balancer, "c")).has_value());
    info = QCoro::waitFor(client.getBalancerInfo(balancer));
    EXPECT_EQ(info.value().overrideTarget, QStringLiteral("c"));
    EXPECT_EQ(info.value().principleTargetTags, QStringList{"c"});

    ASSERT_TRUE(QCoro::waitFor(client.overrideBalancerTarget(balancer, "")).has_value());
    // Two tags that match neither the earlier b nor the pinned c, so the next reading cannot be a
    // leftover of either.
    xray.script(R"({"principleTarget":["a","b"]})");
    info = QCoro::waitFor(client.getBalancerInfo(balancer));
    EXPECT_EQ(info.value().overrideTarget, QString());
    EXPECT_EQ(info.value().principleTargetTags, (QStringList{"a", "b"}));

    const QByteArray calls = TestEnv::readFile(TestEnv::dir() + "/lib_win/fake_xray_calls.log");
    EXPECT_TRUE(calls.contains("OverrideBalancerTarget auto-leastping c\n"));
    // An empty target leaves the separating space right before the line's end.
    EXPECT_TRUE(calls.contains("OverrideBalancerTarget auto-leastping \n"));
}

TEST(XrayApiClient, FailuresBecomeTexts) {
    // Nobody listens on the port.
    GrpcXrayApiClient refused(QStringLiteral("127.0.0.1"), FakeCores::freeLoopbackPort());
    const auto reply = QCoro::waitFor(refused.getOutboundStatus());
    EXPECT_FALSE(reply.has_value());
    EXPECT_FALSE(reply.error().text.isEmpty());

    // A balancer Xray does not know.
    FakeXray xray;
    ASSERT_TRUE(xray.serving);
    GrpcXrayApiClient client(QStringLiteral("127.0.0.1"), xray.port);
    // The connection works here, so the failure comes from Xray's answer and not from the
    // transport.
    EXPECT_FALSE(QCoro::waitFor(client.getBalancerInfo(QStringLiteral("other"))).has_value());
}

// Two clients each hold one unanswered call; one call is ended by shutdown(), the other by
// destroying its client.
TEST(XrayApiClient, ShutdownOrDestructionEndsCallsThatWaitForAnAnswer) {
    FakeXray xray(R"({"hang":["GetOutboundStatus","GetBalancerInfo"]})");
    ASSERT_TRUE(xray.serving);
    GrpcXrayApiClient client(QStringLiteral("127.0.0.1"), xray.port);
    // A QCoro task starts at once, so the call is already under way although nothing awaits it
    // yet.
    auto pending = client.getOutboundStatus();

    auto doomed = std::make_unique<GrpcXrayApiClient>(QStringLiteral("127.0.0.1"), xray.port);
    std::optional<Result<BalancerInfo>> orphanReply;
    // The lambda takes its references as parameters and captures nothing: the lambda object is
    // gone after this statement while its coroutine is still suspended, and captures would dangle.
    // The client is used only to start the call, and orphanReply outlives the coroutine's use of
    // it.
    [](XrayApiClient& c, std::optional<Result<BalancerInfo>>& out) -> QCoro::Task<> {
        out = co_await c.getBalancerInfo(QStringLiteral("auto-leastping"));
    }(*doomed, orphanReply);

    // Both calls have reached Xray, which holds them.
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
            const QByteArray calls =
                TestEnv::readFile(TestEnv::dir() + "/lib_win/fake_xray_calls.log");
            return calls.contains("GetOutboundStatus") && calls.contains("GetBalancerInfo");
        },
        5000));
    // Shows that the call is still open, so that its failure below can be put down to shutdown().
    EXPECT_FALSE(pending.isReady());
    client.shutdown();
    doomed.reset();

    const auto reply = QCoro::waitFor(std::move(pending));
    EXPECT_FALSE(reply.has_value());
    EXPECT_TRUE(client.isShutDown());
    EXPECT_FALSE(QCoro::waitFor(client.getBalancerInfo(balancer)).has_value());  // fails at once
    // The call of the destroyed client still completes, on this thread.
    EXPECT_TRUE(QTest::qWaitFor([&] { return orphanReply.has_value(); }, 5000));
    EXPECT_FALSE(orphanReply->has_value());
    // The count is asked of the class, not of one client, so it covers the call of the destroyed
    // client too.
    EXPECT_EQ(GrpcXrayApiClient::callsInFlight(), 0);
}

// The window and the command-line program reach the client only through the module beside
// them; the clients it makes answer like those made here.
TEST(XrayApiModule, MakesClientsFromTheModuleBesideTheProgram) {
    FakeXray xray(R"({"delays":[{"tag":"b","delay":42}]})");
    ASSERT_TRUE(xray.serving);
    // Declared before the client it makes, and therefore destroyed after it.
    XrayApiModule module;
    const auto made = module.create(QStringLiteral("127.0.0.1"), xray.port);
    ASSERT_TRUE(made.has_value()) << made.error().text.toStdString();
    // A success could still carry a null pointer, which the lines below would dereference.
    ASSERT_TRUE(made.value());
    EXPECT_EQ(made.value()->target(), QStringLiteral("127.0.0.1:%1").arg(xray.port));
    const auto reply = QCoro::waitFor(made.value()->getOutboundStatus());
    ASSERT_TRUE(reply.has_value()) << reply.error().text.toStdString();
    ASSERT_EQ(reply.value().size(), 1);
    EXPECT_EQ(reply.value().at(0).delay, 42);
}

TEST(XrayApiModule, MissingModuleIsAFailureThatNamesIt) {
    // A module in the working directory is not looked at: only the program's own folders are.
    ASSERT_TRUE(QFile::copy(QStringLiteral(TALVO_BIN_DIR "/libtalvo_xray_api.so"),
                            QDir::current().filePath(QStringLiteral("libtalvo_xray_api.so"))));
    // The copy made above lies where "." points, so a search that resolved it against the working
    // directory would succeed. An empty folder name and an empty list must not fall back to that
    // copy either.
    const QList<QStringList> searches{
        {TestEnv::dir() + QStringLiteral("/nothing-here")}, {QStringLiteral(".")}, {QString()}, {}};
    for (const QStringList& dirs : searches) {
        XrayApiModule module(dirs);
        const auto made = module.create(QStringLiteral("127.0.0.1"), 1);
        ASSERT_FALSE(made.has_value()) << dirs.join(u',').toStdString();
        EXPECT_TRUE(made.error().text.contains(QStringLiteral("talvo_xray_api")))
            << made.error().text.toStdString();
    }
}
