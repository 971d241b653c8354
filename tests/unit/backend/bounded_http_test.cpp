/*
 * Tests HTTP exchanges that are bounded in body size and in total time, against a fake server
 * scripted by each test. The helper get() sends one request with a fresh client and waits for its
 * Result, which holds an answer for a completed exchange of any tested status, or an error with a
 * text and a kind. The last test keeps hold of a shared client instead, because it has to end a
 * request from outside while it is still running.
 */
#include <gtest/gtest.h>

#include <QTest>

#include <qcoro/qcorotask.h>

#include "fakes/fake_http_server.h"
#include "fakes/test_tls.h"
#include "platform/bounded_http.h"
#include "platform/http.h"
#include "platform/http_client.h"

using namespace std::chrono_literals;

namespace {

// waitFor() runs an event loop until the task ends, so a request that never finishes is stopped
// only by the limits passed in.
Result<BoundedHttp::Answer> get(const QString& url, BoundedHttp::Limits limits) {
    return QCoro::waitFor(
        BoundedHttp::sendWithFreshClient(HttpRequest(QUrl(url)), "GET", {}, limits));
}

}  // namespace

// The cap is inclusive: with maxBody at 1000, a body of 1000 bytes is answered and one of 1001
// fails. The rows without a length show that the bytes received are counted, as there is no
// announced size to rely on. Trust in the test certificate has to be set up before the first HTTPS
// request.
TEST(BoundedHttp, AnswersUpToTheCapAndFailsBeyondIt) {
    TestTls::trustInThisProcess();
    const struct {
        const char* name;
        qsizetype bodySize;
        bool sendLength;
        bool answered;
    } cases[] = {
        {"exactly the cap", 1000, true, true},
        {"exactly the cap, no length", 1000, false, true},
        {"one byte over, length announced", 1001, true, false},
        {"far over, no length", 200000, false, false},
    };
    for (const auto& c : cases) {
        FakeHttpServer server(FakeHttpServer::Scheme::https, [&c](const FakeHttpServer::Request&) {
            FakeHttpServer::Reply reply;
            reply.body = QByteArray(c.bodySize, 'x');
            reply.sendLength = c.sendLength;
            return reply;
        });
        ASSERT_TRUE(server.listen());
        BoundedHttp::Limits limits;
        limits.maxBody = 1000;
        const auto result = get(server.baseUrl() + QStringLiteral("/sub"), limits);
        EXPECT_EQ(result.has_value(), c.answered) << c.name;
        // The size check shows that an accepted body arrives whole and is not cut at the cap.
        if (result) {
            EXPECT_EQ(result.value().body.size(), c.bodySize) << c.name;
        } else {
            EXPECT_EQ(result.error().text, QStringLiteral("tooLarge")) << c.name;
        }
    }
    // The cases above set their own cap, so the default one is checked apart: at least 4 MiB, or
    // 4194304 bytes.
    EXPECT_GE(BoundedHttp::maxBodyBytes, 4 * 1024 * 1024);
}

TEST(BoundedHttp, ErrorStatusesAreAnswersAndFailuresAreNot) {
    FakeHttpServer server(FakeHttpServer::Scheme::http, [](const FakeHttpServer::Request& r) {
        FakeHttpServer::Reply reply;
        if (r.target == "/missing") {
            reply.status = 404;
            reply.body = "gone";
        } else if (r.target == "/moved") {
            // The redirect points to "/here", which falls through to the last branch. A client
            // that follows it ends with status 200 and the body "here", not with the 302.
            reply.status = 302;
            reply.headers = {{"Location", "/here"}};
        } else if (r.target == "/slow") {
            reply.hang = true;
        } else {
            reply.body = "here";
        }
        return reply;
    });
    ASSERT_TRUE(server.listen());
    BoundedHttp::Limits limits;
    // Used for each request in this test, though only "/slow" is meant to reach it.
    limits.whole = 300ms;

    const auto missing = get(server.baseUrl() + QStringLiteral("/missing"), limits);
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(missing.value().status, 404);
    EXPECT_EQ(missing.value().body, "gone");

    const auto moved = get(server.baseUrl() + QStringLiteral("/moved"), limits);
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(moved.value().status, 200);
    EXPECT_EQ(moved.value().body, "here");

    const auto slow = get(server.baseUrl() + QStringLiteral("/slow"), limits);
    EXPECT_FALSE(slow.has_value());
    EXPECT_EQ(slow.error().text, QStringLiteral("timeout"));
    // Callers tell a running out of time from other failures by its kind alone.
    EXPECT_EQ(slow.error().kind, ErrorKind::timeout);

    // With nothing listening the connection fails at once, so the kind is failed and not timeout,
    // although the same limits apply.
    const auto refused = get(
        FakeHttpServer::refusedBaseUrl(FakeHttpServer::Scheme::http) + QStringLiteral("/"), limits);
    EXPECT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().text, QStringLiteral("ConnectionRefusedError"));
    EXPECT_EQ(refused.error().kind, ErrorKind::failed);
}

// Dropping the client and calling abort() must have the same effect: the waiting caller resumes
// with a cancellation error and is not left hanging.
TEST(BoundedHttp, AClientLetGoOfOrAbortedEndsItsRequests) {
    FakeHttpServer server(FakeHttpServer::Scheme::http, [](const FakeHttpServer::Request&) {
        FakeHttpServer::Reply reply;
        reply.hang = true;
        return reply;
    });
    ASSERT_TRUE(server.listen());
    const HttpRequest request(QUrl(server.baseUrl() + QStringLiteral("/slow")));
    // Ended while the exchange is under way.
    for (const bool letGo : {true, false}) {
        SCOPED_TRACE(testing::Message() << "let go " << letGo);
        std::shared_ptr<HttpClient> client = Http::client();
        std::optional<Result<BoundedHttp::Answer>> answer;
        // A coroutine lambda reads its captures through the lambda object, so exchange has to
        // outlive the running task, which the waitFor() below ensures. The task is passed by value
        // and so lives in the coroutine's own frame.
        auto exchange =
            [&answer](QCoro::Task<Result<BoundedHttp::Answer>> sent) -> QCoro::Task<void> {
            answer = co_await std::move(sent);
        };
        auto running = exchange(client->send(request, "GET", {}, {}));
        // Gives the request time to reach the server. The answer is then still empty because the
        // server hangs, which shows that the exchange really is under way.
        QTest::qWait(100);
        ASSERT_FALSE(answer.has_value());
        if (letGo) {
            client.reset();
        } else {
            client->abort();
        }
        QCoro::waitFor(std::move(running));
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->error().text, QStringLiteral("OperationCanceledError"));
        // Leaves time for a repeated request to show up, which would push the final count above
        // the two expected, one for each round.
        QTest::qWait(100);
    }
    // Only the exchanges that were under way reached the server.
    EXPECT_EQ(server.requests.size(), 2);
}
