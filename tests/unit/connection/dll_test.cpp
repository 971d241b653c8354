/*
 * Runs the Dll binding against a fake native library and checks both what the caller gets and what
 * reached the library. FakeNative::install puts the library in place, FakeNative::script sets
 * answers by export name, and FakeNative::calls gives the log of calls in order. The binding has
 * two layers: calls such as setSystemProxy hand over the library's text as it is, while
 * pointSystemProxyAt, addToJob and the like turn that text into a value or a failure. Tests that
 * need the library to be absent simply do not install it.
 */
#include "platform/dll.h"

#include <gtest/gtest.h>

#include <QFile>
#include <nlohmann/json.hpp>

#include "fakes/fake_native/fake_native_files.h"

using json = nlohmann::json;

namespace {

// An array in the script is used up one answer per call: the call with 13500 gets "success", the
// call with nullopt the second text. Cyrillic letters in an answer and in a path cover both
// directions of the conversion.
TEST(Dll, PassesArgumentsAndReadsAnswersAsUtf8) {
    FakeNative::install();
    FakeNative::script({{"SetSystemProxy", json::array({"success", "Fehler: Проксі занят"})},
                        {"CheckFirewallRule", "true"}});
    Dll dll;
    EXPECT_EQ(dll.setSystemProxy(13500).value(), QStringLiteral("success"));
    EXPECT_EQ(dll.setSystemProxy(std::nullopt).value(), QStringLiteral("Fehler: Проксі занят"));
    EXPECT_EQ(dll.checkFirewallRule().value(), QStringLiteral("true"));
    EXPECT_TRUE(dll.addFirewallRule(QStringLiteral("/opt/Талво/lib_win/sing-box")).has_value());
    EXPECT_TRUE(dll.stopSingBox().has_value());
    EXPECT_TRUE(dll.truncateDllLog().has_value());
    // The log must match in order and in full. A missing port is recorded as "null", so it cannot
    // be mistaken for a port number.
    EXPECT_EQ(
        FakeNative::calls(),
        (QStringList{QStringLiteral("SetSystemProxy 13500"), QStringLiteral("SetSystemProxy null"),
                     QStringLiteral("CheckFirewallRule"),
                     QStringLiteral("AddFirewallRule /opt/Талво/lib_win/sing-box"),
                     QStringLiteral("StopSingBox"), QStringLiteral("TruncateDllLog")}));
}

// The text belongs to the library, so FreeString has to follow the call, and the result must be a
// copy that outlives it.
TEST(Dll, AssignToJobObjectGivesTheTextBackThroughFreeString) {
    FakeNative::install();
    FakeNative::script({{"AssignToJobObject", "Error: no such process"}});
    Dll dll;
    const DllResult result = dll.assignToJobObject(4242);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result.value(), QStringLiteral("Error: no such process"));
    EXPECT_EQ(FakeNative::calls(), (QStringList{QStringLiteral("AssignToJobObject 4242"),
                                                QStringLiteral("FreeString")}));
}

// A null pointer from the library counts as an answer without text, not as a failed call.
TEST(Dll, NullTextIsEmpty) {
    FakeNative::install();
    FakeNative::script({{"CheckXrayFirewallRule", nullptr}});
    Dll dll;
    const DllResult result = dll.checkXrayFirewallRule();
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result.value().isEmpty());
}

TEST(Dll, MissingLibraryFailsEachCallAndIsFoundOnceItAppears) {
    Dll dll;
    const DllResult first = dll.stopSingBox();
    ASSERT_FALSE(first.has_value());
    EXPECT_TRUE(first.error().text.contains(QStringLiteral("lib_win/libtalvovpn.so")))
        << first.error().text.toStdString();
    // Still the same Dll: one failed load neither ends the program nor changes how the next call
    // fails.
    EXPECT_FALSE(dll.setSystemProxy(13000).has_value());

    FakeNative::install();
    EXPECT_TRUE(dll.stopSingBox().has_value());
    // Only the call made after the install is logged, which shows that the failed load was not
    // remembered.
    EXPECT_EQ(FakeNative::calls(), QStringList{QStringLiteral("StopSingBox")});
}

TEST(Dll, MissingExportFailsOnlyThatCall) {
    FakeNative::install(/*partial=*/true);
    Dll dll;
    const DllResult missing = dll.setSystemProxy(13000);
    ASSERT_FALSE(missing.has_value());
    EXPECT_TRUE(missing.error().text.contains(QStringLiteral("SetSystemProxy")))
        << missing.error().text.toStdString();
    // AssignToJobObject exists here, but the FreeString it needs does not: it is not called,
    // since the text it answers could never be released.
    const DllResult assign = dll.assignToJobObject(7);
    ASSERT_FALSE(assign.has_value());
    EXPECT_TRUE(assign.error().text.contains(QStringLiteral("FreeString")))
        << assign.error().text.toStdString();
    EXPECT_TRUE(FakeNative::calls().isEmpty());
}

// The meaning of each answer is read at the binding: callers see a failure or a value, never
// the library's words.
TEST(Dll, AnswersBecomeFailuresAndValuesAtTheBinding) {
    FakeNative::install();
    FakeNative::script({{"SetSystemProxy", json::array({"success", "Success", "no desktop proxy"})},
                        {"AssignToJobObject", json::array({"", "Error: no such process"})},
                        {"CheckFirewallRule", json::array({"true", "false", "Error: denied"})},
                        {"AddXrayFirewallRule", json::array({"success", "Error: not added"})}});
    Dll dll;
    EXPECT_TRUE(dll.pointSystemProxyAt(1).has_value());
    // The comparison is exact, so "Success" with a capital is a refusal too. The refused text
    // becomes the error text unchanged.
    for (const char* refused : {"Success", "no desktop proxy"}) {
        const Result<void> proxy = dll.pointSystemProxyAt(1);
        ASSERT_FALSE(proxy.has_value()) << refused;
        EXPECT_EQ(proxy.error().text, QString::fromUtf8(refused));
        EXPECT_EQ(proxy.error().kind, ErrorKind::failed);
    }

    // For this export an empty text means success, unlike the proxy call, which needs the word
    // "success".
    EXPECT_TRUE(dll.addToJob(1).has_value());
    const Result<void> job = dll.addToJob(1);
    ASSERT_FALSE(job.has_value());
    EXPECT_EQ(job.error().text, QStringLiteral("Error: no such process"));

    // Three calls use up the three scripted answers: "true" and "false" become booleans, and the
    // error text becomes a failure rather than false.
    EXPECT_TRUE(dll.firewallRuleExists().value());
    EXPECT_FALSE(dll.firewallRuleExists().value());
    const Result<bool> check = dll.firewallRuleExists();
    ASSERT_FALSE(check.has_value());
    EXPECT_EQ(check.error().text, QStringLiteral("Error: denied"));

    EXPECT_TRUE(dll.placeXrayFirewallRule(QStringLiteral("/x")).has_value());
    const Result<void> placed = dll.placeXrayFirewallRule(QStringLiteral("/x"));
    ASSERT_FALSE(placed.has_value());
    EXPECT_EQ(placed.error().text, QStringLiteral("Error: not added"));
}

// The kind tells a call that never reached the library (unavailable) from one the library refused
// (failed).
TEST(Dll, ACallThatCannotBeMadeIsUnavailable) {
    Dll dll;  // no library in lib_win/
    const Result<void> proxy = dll.pointSystemProxyAt(1);
    ASSERT_FALSE(proxy.has_value());
    EXPECT_EQ(proxy.error().kind, ErrorKind::unavailable);
    EXPECT_TRUE(proxy.error().text.contains(QStringLiteral("lib_win/libtalvovpn.so")));
    EXPECT_EQ(dll.xrayFirewallRuleExists().error().kind, ErrorKind::unavailable);
}

TEST(Dll, WithCleanCopiesThenReleases) {
    // Static because the lambda captures nothing and could not reach a local variable.
    static QByteArray released;
    char* text = strdup("Ошибка");
    const QString copy = Dll::withClean(text, [](char* t) {
        released = QByteArray(t);
        std::free(t);
    });
    EXPECT_EQ(copy, QStringLiteral("Ошибка"));
    EXPECT_EQ(released, QByteArray("Ошибка"));
    // With no text the release function must not run at all; the result is an empty string.
    EXPECT_TRUE(Dll::withClean(nullptr, [](char*) { FAIL() << "nothing to release"; }).isEmpty());
}

}  // namespace
