/*
 * Runs one pass of FirewallRules against the scripted library and compares the recorded calls and
 * the reported errors. The pass handles sing-box first and xray second: it checks for a rule,
 * deletes while the answer is "true", then adds a rule for the program. Error texts end up in
 * RecordingReporter, and an error in one step does not keep the later ones from running.
 */
#include "connection/firewall_rules.h"

#include <gtest/gtest.h>

#include <QDir>
#include <nlohmann/json.hpp>

#include "connection/error_reporter.h"
#include "core/log.h"
#include "fakes/fake_native/fake_native_files.h"
#include "platform/dll.h"
#include "support/test_env.h"

using json = nlohmann::json;

namespace {

// Keeps the texts in the order they were reported, so a test can check their number as well as
// their wording.
class RecordingReporter : public ErrorReporter {
public:
    void showError(const QString& text) override { shown.append(text); }
    QStringList shown;
};

// The add calls carry an absolute path: from /tmp/t, "xray" becomes /tmp/t/lib_win/xray.
QString executable(const char* name) {
    return QDir::currentPath() + QStringLiteral("/lib_win/") + QString::fromLatin1(name);
}

TEST(FirewallRules, ThreeExistingRulesGiveThreeDeletesFourChecksAndOneAdd) {
    FakeNative::install();
    // Each check takes the next answer. The three "true" answers lead to a delete each, and the
    // "false" ends the loop.
    FakeNative::script({{"CheckFirewallRule", json::array({"true", "true", "true", "false"})},
                        {"CheckXrayFirewallRule", "false"}});
    Dll dll;
    RecordingReporter errors;
    FirewallRules(dll, errors).handleFirewallRules();

    QStringList expected;
    for (int i = 0; i < 3; ++i) {
        expected << QStringLiteral("CheckFirewallRule") << QStringLiteral("DeleteFirewallRule");
    }
    // After six calls in the loop come the last check and the add, then one check and one add for
    // xray: ten calls in all.
    expected << QStringLiteral("CheckFirewallRule")
             << QStringLiteral("AddFirewallRule ") + executable("sing-box")
             << QStringLiteral("CheckXrayFirewallRule")
             << QStringLiteral("AddXrayFirewallRule ") + executable("xray");
    EXPECT_EQ(FakeNative::calls(), expected);
    EXPECT_TRUE(errors.shown.isEmpty());
    const QByteArray log = TestEnv::readFile(*Log::file());
    EXPECT_TRUE(log.contains(("CURRENT DIRECTORY: " + executable("sing-box")).toUtf8()));
    EXPECT_TRUE(log.contains(("CURRENT DIRECTORY: " + executable("xray")).toUtf8()));
}

TEST(FirewallRules, CheckAnswerWithErrorIsShownOnceAndTheAddStillRuns) {
    FakeNative::install();
    FakeNative::script({{"CheckFirewallRule", "Error: access denied"},
                        {"AddXrayFirewallRule", "Error: rule not added"}});
    Dll dll;
    RecordingReporter errors;
    FirewallRules(dll, errors).handleFirewallRules();

    EXPECT_EQ(errors.shown, (QStringList{QStringLiteral("Error: access denied"),
                                         QStringLiteral("Error: rule not added")}));
    const QStringList calls = FakeNative::calls();
    // An error answer ends the loop at once: no second check, no delete.
    EXPECT_EQ(calls.count(QStringLiteral("CheckFirewallRule")), 1);
    EXPECT_TRUE(calls.contains(QStringLiteral("AddFirewallRule ") + executable("sing-box")));
    EXPECT_FALSE(calls.contains(QStringLiteral("DeleteFirewallRule")));
}

TEST(FirewallRules, RuleThatWillNotGoAwayEndsAfterTheBound) {
    FakeNative::install();
    // A single text answers every check, so the rule never seems to go away and only the bound
    // ends the loop.
    FakeNative::script({{"CheckXrayFirewallRule", "true"}});
    Dll dll;
    RecordingReporter errors;
    FirewallRules(dll, errors).handleFirewallRules();

    const QStringList calls = FakeNative::calls();
    EXPECT_EQ(calls.count(QStringLiteral("DeleteXrayFirewallRule")),
              FirewallRules::maxDeleteRounds);
    EXPECT_EQ(calls.last(), QStringLiteral("AddXrayFirewallRule ") + executable("xray"));
}

TEST(FirewallRules, MissingLibraryIsShownForEveryCall) {
    Dll dll;  // no library in lib_win/
    RecordingReporter errors;
    FirewallRules(dll, errors).handleFirewallRules();

    // Two failures per core, the check and the add. Both carry the same prefix, so the wording
    // does not tell which of the two failed.
    ASSERT_EQ(errors.shown.size(), 4);
    EXPECT_TRUE(errors.shown[0].startsWith(QStringLiteral("Error rule check func: ")));
    EXPECT_TRUE(errors.shown[1].startsWith(QStringLiteral("Error rule check func: ")));
    EXPECT_TRUE(errors.shown[2].startsWith(QStringLiteral("Error xray rule check func: ")));
    EXPECT_TRUE(errors.shown[3].startsWith(QStringLiteral("Error xray rule check func: ")));
}

}  // namespace
