/*
 * Runs Api against a FakeBackend whose addresses can answer, refuse, hang or send a 500, and
 * checks both what the caller gets and how many requests reached each address. The allowed-domains
 * and allowed-SNI calls go through the addresses one after another, while the QR calls race them
 * until an answer comes or a time limit ends the wait. QCoro::waitFor() runs the event loop until
 * a call's task ends, so most tests read as plain sequences. The address that answered is read
 * back from the answer with FakeBackend::from(), which ties a result to the hit counts.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>

#include <qcoro/qcorotask.h>

#include "backend/api.h"
#include "backend_fixture.h"

using Behaviour = FakeBackend::Behaviour;
using namespace std::chrono_literals;

// The first three rows put the slash on both sides, on the path alone and on the base alone, and
// expect the same URL. The last row shows that a port in the base survives the join.
TEST(Api, JoinsBaseAndPathWithOneSlash) {
    const struct {
        const char* base;
        const char* path;
        const char* url;
    } cases[] = {
        {"https://h.example/api/", "/get_allowed_sni/", "https://h.example/api/get_allowed_sni/"},
        {"https://h.example/api", "/get_allowed_sni/", "https://h.example/api/get_allowed_sni/"},
        {"https://h.example/api/", "get_allowed_sni/", "https://h.example/api/get_allowed_sni/"},
        {"https://h.example:8443/api/", "/new_qr_connect/",
         "https://h.example:8443/api/new_qr_connect/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Api::joinUrl(QString::fromUtf8(c.base), QString::fromUtf8(c.path)).toString(),
                  QString::fromUtf8(c.url))
            << c.base << " + " << c.path;
    }
}

// The calls are stored as lambdas, so building the table sends nothing and each request goes out
// inside the loop. getAllowedDomains() is static and takes the config, while the other three go
// through the one Api object.
TEST(Api, EveryOperationSendsItsRequestShape) {
    FakeBackend backend({Behaviour::ok});
    Api api(backend.config());
    // The filler needs no JSON escaping, so it can be spliced unchanged into the expected bodies.
    // Those are compared byte for byte, which also fixes the order of the keys: "qr_sec" comes
    // before "secret_code".
    const QByteArray qrSec(128, 'a');
    const struct {
        const char* name;
        std::function<QCoro::Task<std::optional<ApiAnswer>>()> call;
        const char* target;
        QByteArray body;
    } cases[] = {
        {"getAllowedDomains", [&] { return Api::getAllowedDomains(backend.config()); },
         "/api/get_allowed_domain/", R"({"secret_code":"lists-code-0123456789abc"})"},
        {"getAllowedSni", [&] { return api.getAllowedSni(); }, "/api/get_allowed_sni/",
         R"({"secret_code":"lists-code-0123456789abc"})"},
        {"newQrConnect", [&] { return api.newQrConnect(QString::fromLatin1(qrSec)); },
         "/api/new_qr_connect/", R"({"qr_sec":")" + qrSec + R"(","secret_code":"qr-code"})"},
        {"getQrConnect", [&] { return api.getQrConnect(QString::fromLatin1(qrSec)); },
         "/api/get_qr_connect/", R"({"qr_sec":")" + qrSec + R"(","secret_code":"qr-code"})"},
    };
    for (const auto& c : cases) {
        // The server keeps its requests from case to case. Without this clear, the count of 1
        // would fail from the second case on, and first() would return the request of an earlier
        // operation.
        backend.servers[0]->requests.clear();
        const auto answer = QCoro::waitFor(c.call());
        ASSERT_TRUE(answer.has_value()) << c.name;
        EXPECT_EQ(answer->status, 200) << c.name;
        ASSERT_EQ(backend.servers[0]->requests.size(), 1) << c.name;
        const auto& request = backend.servers[0]->requests.first();
        EXPECT_EQ(request.method, "POST") << c.name;
        EXPECT_EQ(request.target, c.target) << c.name;
        EXPECT_EQ(request.header("Accept"), "application/json") << c.name;
        EXPECT_EQ(request.header("Content-Type"), "application/json") << c.name;
        EXPECT_EQ(request.body, c.body) << c.name;
    }
}

namespace {

// One row of the table shared by both in-order tests. The vectors addresses and hits run in
// parallel, one entry per address, and status is compared only when an answer is expected.
struct FailoverCase {
    const char* name;
    std::vector<Behaviour> addresses;
    int answeredBy;  // -1: no answer
    int status;
    std::vector<int> hits;
};

// A hanging address counts as hit because its server got the request, while a refused one stays at
// 0. With hang, refused, ok the call gives up on address 0, is turned away by address 1 and is
// answered by address 2, so the hits are {1, 0, 1}. The 500 row stops at the primary: an error
// status is an answer and does not lead on to the reserves.
const FailoverCase failoverCases[] = {
    {"primary answers", {Behaviour::ok, Behaviour::ok, Behaviour::ok}, 0, 200, {1, 0, 0}},
    {"primary refuses, first reserve answers",
     {Behaviour::refused, Behaviour::ok, Behaviour::ok},
     1,
     200,
     {0, 1, 0}},
    {"a 500 from the primary is an answer",
     {Behaviour::error500, Behaviour::ok, Behaviour::ok},
     0,
     500,
     {1, 0, 0}},
    {"primary hangs, second refuses, third answers",
     {Behaviour::hang, Behaviour::refused, Behaviour::ok},
     2,
     200,
     {1, 0, 1}},
    {"no address answers",
     {Behaviour::refused, Behaviour::hang, Behaviour::refused},
     -1,
     0,
     {0, 1, 0}},
};

// The ASSERT leaves only this helper, so a missing answer skips the remaining checks of that case
// and the caller's loop goes on. Comparing the hits also catches addresses that were asked after
// an answer had already come.
void expectFailover(const FailoverCase& c, const std::optional<ApiAnswer>& answer,
                    const FakeBackend& backend) {
    if (c.answeredBy < 0) {
        EXPECT_FALSE(answer.has_value()) << c.name;
    } else {
        ASSERT_TRUE(answer.has_value()) << c.name;
        EXPECT_EQ(FakeBackend::from(*answer), c.answeredBy) << c.name;
        EXPECT_EQ(answer->status, c.status) << c.name;
    }
    EXPECT_EQ(backend.allHits(), c.hits) << c.name;
}

}  // namespace

// Each case builds its own backend, so the hit counts start from zero. The short limits keep the
// rows with a hanging address from waiting for the default ones.
TEST(Api, GetAllowedDomainsTriesAddressesInOrderUntilOneAnswers) {
    for (const auto& c : failoverCases) {
        FakeBackend backend(c.addresses);
        const auto answer = QCoro::waitFor(Api::getAllowedDomains(backend.config(), shortLimits()));
        expectFailover(c, answer, backend);
    }
}

TEST(Api, GetAllowedSniTriesAddressesInOrderUntilOneAnswers) {
    for (const auto& c : failoverCases) {
        FakeBackend backend(c.addresses);
        Api api(backend.config(), shortLimits());
        const auto answer = QCoro::waitFor(api.getAllowedSni());
        expectFailover(c, answer, backend);
        // After a call without an answer the index stands one past the last of the three
        // addresses, at 3. Otherwise it names the address that answered.
        EXPECT_EQ(api.baseUrlIndex(), c.answeredBy < 0 ? 3 : c.answeredBy) << c.name;
    }
}

// A success on a reserve must not stick. The first call ends at address 1 because the primary
// hangs, and the second is expected back at address 0, which it could not reach if it started from
// the stored index.
TEST(Api, GetAllowedSniStartsEveryCallAtThePrimary) {
    FakeBackend backend({Behaviour::ok, Behaviour::ok, Behaviour::ok});
    int primaryCalls = 0;
    // The primary hangs on its first request only.
    backend.servers[0]->setHandler([&primaryCalls](const FakeHttpServer::Request&) {
        FakeHttpServer::Reply reply;
        reply.body = R"({"from":0})";
        // The counter goes up before the comparison, so request 1 gives 1 == 1 and hangs, while
        // request 2 gives 2 == 1 and is answered.
        reply.hang = ++primaryCalls == 1;
        return reply;
    });
    Api api(backend.config(), shortLimits());

    const auto first = QCoro::waitFor(api.getAllowedSni());
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(FakeBackend::from(*first), 1);
    EXPECT_EQ(api.baseUrlIndex(), 1);

    const auto second = QCoro::waitFor(api.getAllowedSni());
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(FakeBackend::from(*second), 0);
    EXPECT_EQ(api.baseUrlIndex(), 0);
}

// The default limits are used here, and the reserve would answer if asked. An empty result
// together with no hit on address 1 shows that deletion ended the whole call, not just the attempt
// at the first address.
TEST(Api, DeletingItWhileARequestWaitsGivesTheCallerNone) {
    FakeBackend backend({Behaviour::hang, Behaviour::ok});
    auto api = std::make_unique<Api>(backend.config());
    // The outer optional tells whether the coroutine has resumed and stored something, the inner
    // one whether that was an answer. One level could not tell "still waiting" from "ended with
    // none".
    std::optional<std::optional<ApiAnswer>> outcome;
    auto call = [](Api& a, std::optional<std::optional<ApiAnswer>>& out) -> QCoro::Task<> {
        out = co_await a.getAllowedSni();
    };
    // The returned task is dropped on purpose: the coroutine has already run up to its first wait
    // and goes on by itself. Using waitFor() here would block before the Api could be deleted.
    call(*api, outcome);
    // The Api may be deleted only once the server has the request, or the test would not cover a
    // request that is under way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return backend.hits(0) == 1; }, 5000));
    api.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 5000));
    EXPECT_FALSE(outcome->has_value());
    // The ended request does not move on to the reserve address.
    EXPECT_EQ(backend.hits(1), 0);
}

// The server would answer if asked, so the empty results can only come from the calls giving up
// before they send. The hit count of 0 confirms it for the list calls and the QR call alike.
TEST(Api, MissingAccessCodeSendsNothing) {
    FakeBackend backend({Behaviour::ok});
    Api api(Api::Config{backend.baseUrls, QString(), QString()});
    EXPECT_FALSE(QCoro::waitFor(Api::getAllowedDomains(Api::Config{backend.baseUrls, {}, {}})));
    EXPECT_FALSE(QCoro::waitFor(api.getAllowedSni()));
    EXPECT_FALSE(QCoro::waitFor(api.getQrConnect(QStringLiteral("x"))));
    EXPECT_EQ(backend.hits(0), 0);
}

namespace {

// A backend whose addresses answer after the given delays (none: refused).
FakeBackend delayedBackend(const std::vector<std::optional<int>>& delaysMs, int status = 200) {
    std::vector<Behaviour> behaviours;
    for (const auto& d : delaysMs) {
        // An empty delay becomes a refused address, which gets no handler in the loop below. {800,
        // 50, none} thus gives two answering servers and one refusal.
        behaviours.push_back(d ? Behaviour::ok : Behaviour::refused);
    }
    FakeBackend backend(behaviours);
    for (size_t i = 0; i < delaysMs.size(); ++i) {
        if (!delaysMs[i]) {
            continue;
        }
        // The handler is called after this function has returned, so it captures the index, status
        // and delay by value. A reference to delaysMs could dangle by then.
        backend.servers[i]->setHandler(
            [i, status, delay = *delaysMs[i]](const FakeHttpServer::Request&) {
                FakeHttpServer::Reply reply;
                reply.status = status;
                reply.body = R"({"from":)" + QByteArray::number(int(i)) + "}";
                reply.delay = std::chrono::milliseconds(delay);
                return reply;
            });
    }
    return backend;
}

}  // namespace

// The delays 50 and 800 lie far enough apart for the order of the answers to be certain. The rows
// let a reserve, the primary and the last address win, so neither position nor a refusal elsewhere
// decides the race.
TEST(Api, QrRaceReturnsTheEarliestAnswer) {
    const struct {
        const char* name;
        std::vector<std::optional<int>> delaysMs;
        int winner;
    } cases[] = {
        {"a reserve answers before the primary", {800, 50, std::nullopt}, 1},
        {"the primary answers first", {50, 800, 800}, 0},
        {"only the last address is up", {std::nullopt, std::nullopt, 50}, 2},
    };
    for (const auto& c : cases) {
        FakeBackend backend = delayedBackend(c.delaysMs);
        Api api(backend.config(), shortLimits());
        const auto answer = QCoro::waitFor(api.getQrConnect(QStringLiteral("code")));
        ASSERT_TRUE(answer.has_value()) << c.name;
        EXPECT_EQ(FakeBackend::from(*answer), c.winner) << c.name;
        // All addresses were asked at once, and the slower ones had not answered yet.
        for (size_t i = 0; i < backend.servers.size(); ++i) {
            // An entry of servers may be null, so hits and replies are read only where a server
            // exists.
            if (backend.servers[i]) {
                EXPECT_EQ(backend.hits(i), 1) << c.name << " address " << i;
                EXPECT_EQ(backend.servers[i]->repliesSent, int(i) == c.winner ? 1 : 0) << c.name;
            }
        }
        // The late answers still arrive and change nothing.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                for (size_t i = 0; i < backend.servers.size(); ++i) {
                    if (backend.servers[i] && c.delaysMs[i] &&
                        backend.servers[i]->repliesSent < 1) {
                        return false;
                    }
                }
                return true;
            },
            10000))
            << c.name;
        // repliesSent counts on the server's side. This pass over the event loop gives the client
        // a chance to receive those late replies before the winner is checked again.
        QCoreApplication::processEvents();
        EXPECT_EQ(FakeBackend::from(*answer), c.winner) << c.name;
    }
}

// Refusals from all three addresses must not end the call early. Whether they fail at once or
// hang, the caller gets none only after the QR limit has run out.
TEST(Api, QrRaceWithoutAnswerEndsOnlyAtItsLimit) {
    const struct {
        const char* name;
        std::vector<Behaviour> addresses;
    } cases[] = {
        {"every address refuses at once",
         {Behaviour::refused, Behaviour::refused, Behaviour::refused}},
        {"every address hangs", {Behaviour::hang, Behaviour::hang, Behaviour::hang}},
    };
    for (const auto& c : cases) {
        FakeBackend backend(c.addresses);
        Api::Limits limits = shortLimits();
        // The limit is set here and not left to shortLimits() because the elapsed time is compared
        // with the same 600 below.
        limits.qrCall = 600ms;
        Api api(backend.config(), limits);
        QElapsedTimer clock;
        clock.start();
        const auto answer = QCoro::waitFor(api.newQrConnect(QStringLiteral("code")));
        EXPECT_FALSE(answer.has_value()) << c.name;
        EXPECT_GE(clock.elapsed(), 600) << c.name;
    }
}

// Only address 0 is up, so the answer has to be its own. A race that waited for a 200 would end
// with none here.
TEST(Api, EveryStatusOfAQrRequestIsAnAnswer) {
    for (int status : {425, 500, 404}) {
        FakeBackend backend = delayedBackend({50, std::nullopt, std::nullopt}, status);
        Api api(backend.config(), shortLimits());
        const auto answer = QCoro::waitFor(api.getQrConnect(QStringLiteral("code")));
        ASSERT_TRUE(answer.has_value()) << status;
        EXPECT_EQ(answer->status, status);
    }
}
