/*
 * Checks AppState together with real Preferences, a local HTTP server as the backend and a fake
 * helper library. Constructing an AppState starts the refresh of the allowed names, so a test
 * attaches its signal spies straight afterwards and waits for the signal that ends the refresh.
 * Stored values are mostly read back through a new Preferences object, which shows that they were
 * saved and not just held in memory. Tests of the language, the tabs and the cleanup use an
 * address that refuses connections.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include "core/preferences.h"
#include "fakes/fake_http_server.h"
#include "fakes/fake_native/fake_native_files.h"
#include "models/app_state.h"
#include "models/tab_controller.h"
#include "platform/dll.h"
#include "support/test_env.h"

namespace {

// A backend whose allowed-SNI address gives one scripted answer.
struct Backend {
    FakeHttpServer server{FakeHttpServer::Scheme::http};
    explicit Backend(FakeHttpServer::Reply reply) {
        // The reply is captured by value because the parameter is gone once the constructor
        // returns. The handler is set before listen, so no request can arrive without one.
        server.setHandler([reply](const FakeHttpServer::Request&) { return reply; });
        server.listen();
    }
    Api::Config config() const {
        // All three addresses lead to the same server, so a second attempt at another address
        // would appear there as an extra request.
        const QString base = server.baseUrl() + QStringLiteral("/api/");
        return Api::Config{
            {base, base, base}, QStringLiteral("lists-code"), QStringLiteral("qr-code")};
    }
};

Api::Config unreachableBackend() {
    const QString base =
        FakeHttpServer::refusedBaseUrl(FakeHttpServer::Scheme::http) + QStringLiteral("/api/");
    return Api::Config{{base, base, base}, QStringLiteral("lists-code"), QStringLiteral("qr-code")};
}

QString logText() {
    return QString::fromUtf8(
        TestEnv::readFile(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
                          QStringLiteral("/talvovpn.log")));
}

}  // namespace

TEST(AppState, AllowedSnisRefresh) {
    const QStringList stored{QStringLiteral("stored.example")};
    // One backend answer and its effects. storedBefore writes a list first; storedAfterIsExpected
    // compares the saved list with expected, and when it is false the saved list is not checked.
    struct Case {
        const char* name;
        int status;
        const char* body;
        bool storedBefore;
        QStringList expected;
        bool notified;
        bool storedAfterIsExpected;
        bool logsParseError;
    } cases[] = {
        {"texts and numbers",
         200,
         R"({"snis": ["a.example", 7, "b.example", null]})",
         true,
         {QStringLiteral("a.example"), QStringLiteral("b.example")},
         true,
         true,
         false},
        {"empty list keeps the stored one", 200, R"({"snis": []})", true, stored, true, true,
         false},
        {"other status keeps the stored one", 500, R"({"snis": ["x.example"]})", true, stored,
         false, true, false},
        {"no list logs and leaves it empty", 200, R"({"other": 1})", true, {}, false, false, true},
        {"not JSON logs", 200, "<html>", false, {}, false, true, true},
    };
    for (const auto& c : cases) {
        // Each case gets a new environment, so that neither saved names nor log lines carry over
        // from the one before.
        TestEnv::tearDownCase();
        TestEnv::setUpCase();
        Preferences prefs;
        if (c.storedBefore) {
            prefs.writeSnis(stored);
        }
        FakeHttpServer::Reply reply;
        reply.status = c.status;
        reply.body = QByteArray(c.body);
        Backend backend(reply);
        Dll dll;
        AppState state(backend.config(), prefs, dll);
        // The spies can be attached after construction because the answer arrives through the
        // event loop, which does not run until the wait below.
        QSignalSpy changed(&state, &AppState::changed);
        QSignalSpy refreshed(&state, &AppState::allowedSnisRefreshed);
        // This signal is awaited because it comes in every case, while changed stays silent in
        // those with notified set to false.
        ASSERT_TRUE(refreshed.wait(10000)) << c.name;

        EXPECT_EQ(state.allowedSnis(), c.expected) << c.name;
        EXPECT_EQ(changed.count(), c.notified ? 1 : 0) << c.name;
        if (c.storedAfterIsExpected) {
            // The fallback "unreadable" keeps a missing value apart from an empty list: the case
            // without JSON starts with nothing stored and must still read back as empty.
            EXPECT_EQ(Preferences().readSnis().value_or(QStringList{QStringLiteral("unreadable")}),
                      c.expected.isEmpty() && !c.storedBefore ? QStringList{} : c.expected)
                << c.name;
        }
        EXPECT_EQ(logText().contains(QStringLiteral("Message: Error parse SNIs: ")),
                  c.logsParseError)
            << c.name;
        // Exactly one request, so even the answer with status 500 is not followed by a try at the
        // next address.
        ASSERT_EQ(backend.server.requests.size(), 1) << c.name;
        EXPECT_EQ(backend.server.requests[0].target, QByteArray("/api/get_allowed_sni/"));
    }
}

TEST(AppState, UnreachableBackendOnAFreshInstallLeavesNoNames) {
    Preferences prefs;
    Dll dll;
    AppState state(unreachableBackend(), prefs, dll);
    QSignalSpy refreshed(&state, &AppState::allowedSnisRefreshed);
    ASSERT_TRUE(refreshed.wait(30000));
    EXPECT_TRUE(state.allowedSnis().isEmpty());
    // Stricter than an empty list: the failed refresh must not have written the key at all.
    EXPECT_FALSE(prefs.value(Preferences::keySnis).has_value());
}

TEST(AppState, LeftoversAreClearedThroughTheHelperLibraryWhenAskedNotOnConstruction) {
    FakeNative::install();
    Preferences prefs;
    Dll dll;
    AppState state(unreachableBackend(), prefs, dll);
    // Construction alone must not touch the system; the calls appear only after fixOldError, and
    // the comparison below also fixes their order.
    EXPECT_TRUE(FakeNative::calls().isEmpty());
    state.fixOldError();
    EXPECT_EQ(FakeNative::calls(),
              (QStringList{QStringLiteral("DeleteAutorun"), QStringLiteral("CleanProxy")}));
}

TEST(AppState, SavedLanguageAndSwitching) {
    // The saved name has to match exactly: "English" selects English, while "english", an empty
    // text and a missing value all give the Russian text.
    struct Case {
        const char* saved;  // nullptr: nothing saved
        const char* connectText;
    } cases[] = {{nullptr, "подключиться"},
                 {"English", "connect"},
                 {"english", "подключиться"},
                 {"Русский", "подключиться"},
                 {"", "подключиться"}};
    for (const auto& c : cases) {
        // The hash gives each case a preferences file of its own, so a language saved by one is
        // not seen by the next. The case with nothing saved uses "-", which keeps it apart from
        // the empty text.
        Preferences prefs(TestEnv::dir() + QStringLiteral("/prefs-") +
                          QString::number(qHash(QByteArray(c.saved ? c.saved : "-"))));
        if (c.saved) {
            prefs.writeLocale(QString::fromUtf8(c.saved));
        }
        Dll dll;
        AppState state(unreachableBackend(), prefs, dll);
        EXPECT_EQ(state.localeCustom().text(QStringLiteral("connect")),
                  QString::fromUtf8(c.connectText))
            << (c.saved ? c.saved : "(none)");
    }

    Preferences prefs;
    Dll dll;
    AppState state(unreachableBackend(), prefs, dll);
    QSignalSpy changed(&state, &AppState::changed);
    state.changeLocale(state.localeCustom().enLocale());
    // Counted without running the event loop, so the signal must be sent before changeLocale
    // returns.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(state.localeCustom().text(QStringLiteral("connect")), QStringLiteral("connect"));
    EXPECT_EQ(Preferences().readLocale(), QStringLiteral("English"));
}

TEST(AppState, ChangeTabDrivesThePageTabs) {
    // Records the moves in place of a real page. It is declared before the AppState, which holds
    // only a pointer to it, and so is destroyed after it.
    struct Tabs : TabController {
        QList<int> moves;
        void animateTo(int index) override { moves.append(index); }
    } tabs;
    Preferences prefs;
    Dll dll;
    AppState state(unreachableBackend(), prefs, dll);
    QSignalSpy changed(&state, &AppState::changed);
    state.changeTab(1);  // no page yet: nothing to move, still a notification
    state.setTabController(&tabs);
    state.changeTab(1);
    state.changeTab(0);
    // The first changeTab(1) came before a controller was set and is not made up for later: three
    // calls give two moves but three notifications.
    EXPECT_EQ(tabs.moves, (QList<int>{1, 0}));
    EXPECT_EQ(changed.count(), 3);
}
