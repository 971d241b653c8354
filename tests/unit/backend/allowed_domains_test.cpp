/*
 * Tests how the static list AllowedDomains::domains gets filled: first the parsing of a single
 * answer, then one refresh against fake servers, then a holder object that refreshes on a period.
 * Because the list is shared by the whole process, a stale entry is planted before a refresh, so a
 * passing check proves that the list was rewritten and not merely left alone. The network tests
 * run on FakeBackend with shortened limits, and QCoro::waitFor or QSignalSpy::wait keeps the event
 * loop turning until the refresh is over.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <qcoro/qcorotask.h>

#include "backend/allowed_domains.h"
#include "backend_fixture.h"

using Behaviour = FakeBackend::Behaviour;
using namespace std::chrono_literals;

namespace {

class AllowedDomainsTest : public testing::Test {
protected:
    // The list outlives a test, so each one starts from a known non-empty value and clears it
    // afterwards to keep it out of later tests.
    void SetUp() override { AllowedDomains::domains = {QStringLiteral("stale.example")}; }
    void TearDown() override { AllowedDomains::domains.clear(); }
};

// The last argument of parse turns exceptions off, so bad text gives a discarded value, which
// becomes null here. The body a.example thus yields an answer with status 200 and null data.
std::optional<ApiAnswer> answer(int status, const char* body) {
    nlohmann::json data = nlohmann::json::parse(body, nullptr, false);
    if (data.is_discarded()) {
        data = nullptr;
    }
    return ApiAnswer{status, data};
}

}  // namespace

// Parsing is all or nothing: one number among the texts gives nullopt, not a shorter list. An
// empty list is a valid result and differs from nullopt. White space goes from inside an entry
// too, including U+00A0, U+2003 and U+3000, so the third entry of that case becomes c.example.
TEST_F(AllowedDomainsTest, ListFromAnswer) {
    const struct {
        const char* name;
        std::optional<ApiAnswer> answer;
        std::optional<QStringList> domains;
    } cases[] = {
        {"plain list", answer(200, R"({"domains":["a.example","b.example"],"other":1})"),
         QStringList{"a.example", "b.example"}},
        {"white space anywhere is removed",
         answer(200,
                "{\"domains\":[\" a.ex ample\\t\", \"b.example\\n\\r\", "
                "\"c\\u00a0.ex\\u2003ample\\u3000\"]}"),
         QStringList{"a.example", "b.example", "c.example"}},
        {"an entry of only white space stays as an empty text",
         answer(200, R"({"domains":["a.example", " \t "]})"), QStringList{"a.example", ""}},
        {"an empty list", answer(200, R"({"domains":[]})"), QStringList{}},
        {"a number among the texts", answer(200, R"({"domains":["a.example", 1]})"), std::nullopt},
        {"no list", answer(200, R"({"domain":["a.example"]})"), std::nullopt},
        {"not a list", answer(200, R"({"domains":"a.example"})"), std::nullopt},
        {"not an object", answer(200, R"(["a.example"])"), std::nullopt},
        {"not JSON", answer(200, "a.example"), std::nullopt},
        {"another status", answer(500, R"({"domains":["a.example"]})"), std::nullopt},
        {"no answer", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AllowedDomains::domainsFrom(c.answer), c.domains) << c.name;
    }
}

// A failed refresh leaves an empty list, not the previous one. A 500 counts as an answer, so its
// well-formed body is ignored and the reserve is not asked.
TEST_F(AllowedDomainsTest, RefreshReplacesOrEmptiesTheList) {
    const struct {
        const char* name;
        std::vector<Behaviour> addresses;
        int status;
        QByteArray body;
        QStringList domains;
    } cases[] = {
        {"answer from the first reserve",
         {Behaviour::refused, Behaviour::ok},
         200,
         R"({"domains":[" talvo.example "]})",
         {"talvo.example"}},
        {"a 500 from the primary empties the list",
         {Behaviour::ok, Behaviour::ok},
         500,
         R"({"domains":["talvo.example"]})",
         {}},
        {"an invalid list empties the list", {Behaviour::ok}, 200, R"({"domains":["a", 2]})", {}},
        {"no answer empties the list",
         {Behaviour::refused, Behaviour::refused, Behaviour::refused},
         200,
         "",
         {}},
    };
    for (const auto& c : cases) {
        FakeBackend backend(c.addresses);
        // These handlers replace the ones FakeBackend installed. Holding c by reference works
        // because backend is created inside the loop body and is destroyed before the loop moves
        // on to the next case.
        for (auto& server : backend.servers) {
            if (server) {
                server->setHandler([&c](const FakeHttpServer::Request&) {
                    FakeHttpServer::Reply reply;
                    reply.status = c.status;
                    reply.body = c.body;
                    return reply;
                });
            }
        }
        // SetUp runs once per test, not once per case. Without this line a case that expects an
        // empty list could pass on the empty list left by the case before.
        AllowedDomains::domains = {QStringLiteral("stale.example")};
        QCoro::waitFor(AllowedDomains::refresh(backend.config(), shortLimits()));
        EXPECT_EQ(AllowedDomains::domains, c.domains) << c.name;
        // A reserve is asked only when the primary gave no answer at all.
        if (c.addresses.size() > 1 && c.addresses[0] == Behaviour::ok) {
            EXPECT_EQ(backend.hits(1), 0) << c.name;
        }
    }
}

TEST_F(AllowedDomainsTest, RefreshesAtOnceThenPeriodicallyFromThePrimary) {
    FakeBackend backend({Behaviour::ok, Behaviour::ok});
    int primaryCalls = 0;
    // The primary does not answer the first refresh; the first reserve does.
    backend.servers[0]->setHandler([&primaryCalls](const FakeHttpServer::Request&) {
        FakeHttpServer::Reply reply;
        reply.body = R"({"domains":["primary.example"]})";
        // True for the first request only. That one hangs until the 400 ms limit of shortLimits()
        // ends the attempt and the reserve is asked; the second request is answered at once.
        reply.hang = ++primaryCalls == 1;
        return reply;
    });
    backend.servers[1]->setHandler([](const FakeHttpServer::Request&) {
        FakeHttpServer::Reply reply;
        reply.body = R"({"domains":["reserve.example"]})";
        return reply;
    });
    EXPECT_EQ(AllowedDomains::refreshPeriod, std::chrono::seconds(60));  // shortened below

    // The period of 1500 ms leaves room for the first refresh, which spends about 400 ms on the
    // hanging primary, and still brings the second one well within the 5000 ms wait.
    AllowedDomains holder(backend.config(), 1500ms, shortLimits());
    // The test relies on the first signal coming after this line; one sent from inside the
    // constructor would be missed.
    QSignalSpy refreshed(&holder, &AllowedDomains::refreshed);
    ASSERT_TRUE(refreshed.wait(5000));
    EXPECT_EQ(AllowedDomains::domains, QStringList{"reserve.example"});
    EXPECT_EQ(backend.hits(0), 1);

    // The second refresh starts at the primary again instead of staying with the reserve that
    // answered last, so the primary reaches two hits and the reserve stays at one.
    ASSERT_TRUE(refreshed.wait(5000));
    EXPECT_EQ(AllowedDomains::domains, QStringList{"primary.example"});
    EXPECT_EQ(backend.hits(0), 2);
    EXPECT_EQ(backend.hits(1), 1);
}
