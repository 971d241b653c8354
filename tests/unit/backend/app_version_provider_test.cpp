/*
 * Tests the version check from the HTTP request to the verdicts the provider draws from the
 * answer, and the parsing of a single version record. The VersionCheck fixture owns a fake server
 * that returns whatever the member answer holds when a request arrives, so a test changes answer
 * between checks to script the next one. The provider starts its first check in its constructor,
 * so settings, preferences and answer have to be in place before it is made. Results are seen
 * through the changed signal, which comes after failed checks too.
 */
#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <nlohmann/json.hpp>

#include "backend/app_version.h"
#include "backend/app_version_provider.h"
#include "core/deployment_settings.h"
#include "core/preferences.h"
#include "fakes/fake_http_server.h"

using json = nlohmann::json;
using namespace std::chrono_literals;

namespace {

// A valid record; `patch` changes members, and a null in it removes one.
json record(const json& patch = json::object()) {
    // This base record is stable, has no flag raised and has an empty address list. A test
    // therefore states only what differs, and a row that expects an update has to add an address.
    json r = {{"version", "1.4.7"},    {"os", "windows"},       {"download_urls", json::array()},
              {"is_stable", true},     {"has_beta", false},     {"is_beta", false},
              {"is_forbidden", false}, {"is_undesired", false}, {"is_deprecated", false},
              {"user_message", "hi"}};
    r.merge_patch(patch);
    return r;
}

// Merging this replaces the empty list of the base record as a whole, since a merge patch does not
// combine arrays.
const json withUrl = {{"download_urls", {"https://dl.example.test/WINDOWS_TalvoVPN_1.4.8.exe"}}};

// Takes a by value because merge_patch() works in place, so shared patches such as withUrl stay
// unchanged. Where both sides hold a key, b wins.
json merged(json a, const json& b) {
    a.merge_patch(b);
    return a;
}

// The order of the members matters: answer is declared before server, whose handler reads it, so
// it is built first and destroyed last.
class VersionCheck : public testing::Test {
protected:
    // The URL can be formed only once the server listens. Tests that need another address
    // overwrite it before they create a provider.
    void SetUp() override {
        server.listen();
        settings.versionCheckUrl = server.url(QStringLiteral("/api/app_version/check"));
        settings.appSecret = QStringLiteral("0123456789abcdefghijABCDEFGHIJ0123456789");
    }

    // A provider whose first check (started by the constructor) has been applied.
    std::unique_ptr<AppVersionProvider> started(
        AppVersionProvider::Timings timings = AppVersionProvider::Timings{}) {
        // The spy is attached after the check has started but before the event loop runs again, so
        // the network answer cannot slip past it. A failed wait is only recorded, and the caller
        // still gets a provider.
        auto provider = std::make_unique<AppVersionProvider>(prefs, settings, timings);
        QSignalSpy spy(provider.get(), &AppVersionProvider::changed);
        EXPECT_TRUE(spy.wait(10000));
        return provider;
    }

    FakeHttpServer::Reply answer = FakeHttpServer::Reply::of(200, "{}");
    FakeHttpServer server{FakeHttpServer::Scheme::http,
                          [this](const FakeHttpServer::Request&) { return answer; }};
    DeploymentSettings settings;
    Preferences prefs;
};

// The fields current, next and old tell which records are expected to be present after the check,
// and the last three are the verdicts drawn from them. Both groups are needed because a record can
// be present without leading to a verdict.
struct AnswerCase {
    const char* name;
    int status;
    std::string body;
    bool receiveBeta;
    bool current, next, old;
    bool forbidden, optionalUpdate, reverseToStable;
};

// Covers two layers in one table: which records survive parsing, and what follows from them
// together with the beta preference. Each row gets a new provider, so no record carries over from
// the row before.
TEST_F(VersionCheck, AnswersAndRules) {
    const json stableNew = record(merged(withUrl, {{"version", "1.4.8"}}));
    const json betaNew = record(merged(withUrl, {{"is_stable", false}, {"is_beta", true}}));
    const json forbidden = record({{"is_forbidden", true}});
    const json onBeta = record({{"is_beta", true}, {"is_stable", false}, {"has_beta", true}});
    const json withBetaChannel = record({{"has_beta", true}});
    // Tells a key that is absent from one that is null: a discarded argument leaves the key out,
    // while nullptr is written as a JSON null. Both leave the record absent.
    auto doc = [](json current, json next, json old) {
        json d = json::object();
        if (!current.is_discarded())
            d["current_version"] = current;
        if (!next.is_discarded())
            d["new_version"] = next;
        if (!old.is_discarded())
            d["old_version"] = old;
        return d.dump();
    };
    // A discarded value cannot be confused with a JSON null, which several rows pass as real
    // content.
    const json missing(json::value_t::discarded);
    // A forbidden current version gives the forbidden verdict only if the new version has a
    // download address: the row with stableNew is true, the ones with null or a bare record() are
    // false. A beta is offered only if the user wants it and the current record has has_beta. One
    // invalid record is dropped alone, but a new_version of 5 voids the whole answer, so even the
    // valid records beside it are absent.
    const AnswerCase cases[] = {
        {"stable update", 200, doc(record(), stableNew, nullptr), false, true, true, false, false,
         true, false},
        {"forbidden with an address", 200, doc(forbidden, stableNew, missing), false, true, true,
         false, true, true, false},
        {"forbidden, new version null", 200, doc(forbidden, nullptr, nullptr), false, true, false,
         false, false, false, false},
        {"forbidden, new version without address", 200, doc(forbidden, record(), nullptr), false,
         true, true, false, false, false, false},
        {"beta wanted, beta channel", 200, doc(withBetaChannel, betaNew, nullptr), true, true, true,
         false, false, true, false},
        {"beta not wanted", 200, doc(withBetaChannel, betaNew, nullptr), false, true, true, false,
         false, false, false},
        {"beta wanted, no beta channel", 200, doc(record(), betaNew, nullptr), true, true, true,
         false, false, false, false},
        {"return to stable", 200, doc(onBeta, nullptr, stableNew), false, true, false, true, false,
         false, true},
        {"return to stable without address", 200, doc(onBeta, nullptr, record()), false, true,
         false, true, false, false, false},
        {"invalid record counts as absent", 200,
         doc(record({{"is_deprecated", nullptr}}), stableNew, stableNew), false, false, true, true,
         false, false, false},
        {"three keys missing", 200, "{}", false, false, false, false, false, false, false},
        {"new version is a number", 200,
         json{{"current_version", forbidden}, {"new_version", 5}, {"old_version", stableNew}}
             .dump(),
         false, false, false, false, false, false, false},
        {"status 403", 403, doc(forbidden, stableNew, stableNew), false, false, false, false, false,
         false, false},
        {"body not an object", 200, "[]", false, false, false, false, false, false, false},
        {"body not JSON", 200, "<html>", false, false, false, false, false, false, false},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Written before started(), because the provider takes the flag from the preferences when
        // it is made.
        prefs.writeIsReceiveBetaVersion(c.receiveBeta);
        answer = FakeHttpServer::Reply::of(c.status, QByteArray::fromStdString(c.body));
        auto provider = started();
        EXPECT_EQ(provider->currentVersion().has_value(), c.current);
        EXPECT_EQ(provider->newVersion().has_value(), c.next);
        EXPECT_EQ(provider->oldVersion().has_value(), c.old);
        EXPECT_EQ(provider->isForbiddenVersion(), c.forbidden);
        EXPECT_EQ(provider->hasOptionalUpdate(), c.optionalUpdate);
        EXPECT_EQ(provider->hasReverseToStable(), c.reverseToStable);
    }
}

// A 204 has no body and leaves the known records as they are, while a 500 removes them. Both
// notify, so listeners cannot take the signal as proof that something changed.
TEST_F(VersionCheck, Status204KeepsRecordsAndFailureClearsThem) {
    answer = FakeHttpServer::Reply::of(
        200, QByteArray::fromStdString(
                 json{{"current_version", record()}, {"new_version", record(withUrl)}}.dump()));
    auto provider = started();
    ASSERT_TRUE(provider->hasOptionalUpdate());

    // This spy is created after the first check was applied, so it counts only the two checks
    // below: 1 after the 204 and 2 after the 500.
    QSignalSpy spy(provider.get(), &AppVersionProvider::changed);
    answer = FakeHttpServer::Reply::of(204, {});
    QCoro::waitFor(provider->checkAppVersion());
    EXPECT_TRUE(provider->currentVersion() && provider->newVersion());
    EXPECT_EQ(spy.count(), 1);  // notified all the same

    answer = FakeHttpServer::Reply::of(500, "{}");
    QCoro::waitFor(provider->checkAppVersion());
    EXPECT_FALSE(provider->currentVersion() || provider->newVersion() || provider->oldVersion());
    EXPECT_EQ(spy.count(), 2);
}

TEST_F(VersionCheck, NoAnswerInTimeClearsRecords) {
    answer = FakeHttpServer::Reply::of(
        200, QByteArray::fromStdString(json{{"current_version", record()}}.dump()));
    // The second timing is the request timeout. At 200 ms the held answer runs out of time
    // quickly, while the first check is still answered at once.
    auto provider = started({AppVersionProvider::checkInterval, 200ms});
    ASSERT_TRUE(provider->currentVersion());
    // The handler returns a copy of answer for each request, so this affects the next check and
    // not the one already applied.
    answer.held = true;  // never released
    QCoro::waitFor(provider->checkAppVersion());
    EXPECT_FALSE(provider->currentVersion());
}

// Nothing is expected to listen on port 1, so the connection fails. started() still returns
// because a failed check also emits changed.
TEST_F(VersionCheck, NoServerMeansNoRecords) {
    settings.versionCheckUrl = QStringLiteral("http://127.0.0.1:1/api/app_version/check");
    auto provider = started();
    EXPECT_FALSE(provider->currentVersion() || provider->isForbiddenVersion() ||
                 provider->hasOptionalUpdate());
}

// The body is compared as text, so the key order os, version, lang is part of what is tested. With
// no stored locale the language falls back to "ru", the same as for the stored Russian name.
TEST_F(VersionCheck, RequestCarriesSecretPlatformVersionAndLanguage) {
    const struct {
        std::optional<QString> stored;
        const char* body;
    } cases[] = {
        {QStringLiteral("English"), R"({"os":"windows","version":"1.4.7","lang":"en"})"},
        {QStringLiteral("Русский"), R"({"os":"windows","version":"1.4.7","lang":"ru"})"},
        {std::nullopt, R"({"os":"windows","version":"1.4.7","lang":"ru"})"},
    };
    for (const auto& c : cases) {
        if (c.stored) {
            prefs.writeLocale(*c.stored);
        } else {
            // The rows before this one stored a locale, which has to be removed for the fallback
            // to show.
            prefs.remove(Preferences::keyLocale);
        }
        auto provider = started();
        // The server collects the requests of all three rows, and last() picks the one this row's
        // provider sent.
        const auto& request = server.requests.last();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, "/api/app_version/check");
        EXPECT_EQ(request.header("x-app-secret"), settings.appSecret->toUtf8());
        EXPECT_EQ(request.header("content-type"), "application/json");
        EXPECT_EQ(request.body, c.body);
    }
}

// Disposal silences the provider but does not cancel its check. The answer is held until dispose()
// has run, then released, so it is certain to arrive afterwards.
TEST_F(VersionCheck, NoNotificationAfterDisposal) {
    answer = FakeHttpServer::Reply::of(
        200, QByteArray::fromStdString(json{{"current_version", record()}}.dump()));
    answer.held = true;
    AppVersionProvider provider(prefs, settings);
    QSignalSpy changed(&provider, &AppVersionProvider::changed);
    QSignalSpy asked(&server, &FakeHttpServer::requestReceived);
    // wait() only sees signals that come after it is called, so the count is looked at first in
    // case the request has already been noticed.
    ASSERT_TRUE(asked.count() > 0 || asked.wait(10000));

    provider.dispose();
    EXPECT_TRUE(provider.isDisposed());
    server.releaseHeld();
    QTRY_VERIFY_WITH_TIMEOUT(provider.currentVersion().has_value(), 10000);  // still applied
    // Changing the flag would emit changed on a live provider. Together with the applied answer,
    // this gives two reasons to notify, and the count must still be 0.
    provider.changeIsReseiveBetaVersion(true);
    EXPECT_EQ(changed.count(), 0);
}

// Unlike the disposal test, the object itself is gone when the answer arrives. A callback that
// still used the provider would touch freed memory here.
TEST_F(VersionCheck, ProviderDeletedWhileAskingIsNotTouched) {
    answer.held = true;
    auto provider = std::make_unique<AppVersionProvider>(prefs, settings);
    QSignalSpy asked(&server, &FakeHttpServer::requestReceived);
    ASSERT_TRUE(asked.count() > 0 || asked.wait(10000));
    provider.reset();
    server.releaseHeld();
    // The answer goes out and arrives to find no provider; nothing may crash.
    QTRY_VERIFY_WITH_TIMEOUT(server.repliesSent > 0, 10000);
    // processEvents() called outside a running event loop need not deliver deferred deletions, so
    // they are flushed first. The pass after it then runs whatever is still queued.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

TEST_F(VersionCheck, TimerChecksAgainAndNotifies) {
    // A 30 ms interval replaces the default one, so repeated checks happen within the test. The
    // bounds below are minimums, since the exact number of ticks depends on the machine.
    AppVersionProvider provider(prefs, settings, {30ms, AppVersionProvider::requestTimeout});
    QSignalSpy changed(&provider, &AppVersionProvider::changed);
    QTRY_VERIFY_WITH_TIMEOUT(server.requests.size() >= 3, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(changed.count() >= 4, 10000);  // checks and store checks
}

// Setting the flag to the value it already has stays silent, and only the step from true to false
// is announced.
TEST_F(VersionCheck, BetaFlagIsReadStoredAndNotifiedOnlyOnChange) {
    prefs.writeIsReceiveBetaVersion(true);
    auto provider = started();
    EXPECT_TRUE(provider->receiveBetaVersion());
    QSignalSpy changed(provider.get(), &AppVersionProvider::changed);

    provider->changeIsReseiveBetaVersion(true);
    EXPECT_EQ(changed.count(), 0);

    provider->changeIsReseiveBetaVersion(false);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(provider->receiveBetaVersion());
    // A second Preferences object shows that the value reached the storage and not just the object
    // the provider uses. It is stored as the text "false".
    Preferences reread;
    EXPECT_EQ(reread.value(Preferences::keyIsReceiveBetaVersion), QStringLiteral("false"));
}

// user_message is the one member that may be absent, but if present it has to be text. The other
// members are required with their exact type: neither 1 nor "true" passes for a boolean, and one
// number in download_urls spoils the whole record.
TEST(AppVersionRecord, FromJson) {
    const struct {
        const char* name;
        json value;
        bool valid;
    } cases[] = {
        {"complete", record(), true},
        {"user_message null", record({{"user_message", nullptr}}), true},
        {"user_message missing",
         [] {
             json r = record();
             r.erase("user_message");
             return r;
         }(),
         true},
        {"user_message a number",
         [] {
             json r = record();
             r["user_message"] = 1;
             return r;
         }(),
         false},
        {"version missing", record({{"version", nullptr}}), false},
        {"os a number", record({{"os", 7}}), false},
        {"download_urls not a list", record({{"download_urls", "x"}}), false},
        {"download_urls holds a number", record({{"download_urls", {"a", 1}}}), false},
        {"is_stable a string", record({{"is_stable", "true"}}), false},
        {"has_beta missing", record({{"has_beta", nullptr}}), false},
        {"is_beta a number", record({{"is_beta", 1}}), false},
        {"is_forbidden missing", record({{"is_forbidden", nullptr}}), false},
        {"is_undesired a string", record({{"is_undesired", "no"}}), false},
        {"is_deprecated missing", record({{"is_deprecated", nullptr}}), false},
        {"not an object", json::array(), false},
        {"null", nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AppVersion::fromJson(c.value).has_value(), c.valid);
    }
    // The table checks only validity, so one full record is also read back field by field.
    // is_forbidden differs from the base record, which shows that the flag is really read from the
    // input.
    const auto full = AppVersion::fromJson(record(merged(withUrl, {{"is_forbidden", true}})));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->downloadUrls,
              QStringList{QStringLiteral("https://dl.example.test/WINDOWS_TalvoVPN_1.4.8.exe")});
    EXPECT_TRUE(full->isForbidden && full->isStable && !full->isBeta);
    EXPECT_EQ(full->userMessage, QStringLiteral("hi"));
}

// The checker needs no server or settings here, and its task ends with an empty or false result.
TEST(GooglePlayUpdateCheckerTest, FindsNothing) {
    GooglePlayUpdateChecker checker;
    EXPECT_FALSE(QCoro::waitFor(checker.check()));
}

}  // namespace
