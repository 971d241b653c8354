// Walks through the real window program as a person does, on a private desktop: controls are
// found by role and name over the accessibility bus and pressed there, the tray's menu is
// reached with real pointer input.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>

#include "fakes/fake_http_server.h"
#include "fakes/fake_native/fake_native_files.h"
#include "fakes/reality_server.h"
#include "fakes/test_tls.h"
#include "support/fake_cores.h"
#include "support/test_env.h"
#include "talvo_walk.h"

namespace {

const QString pushButton = QStringLiteral("push button");
const QString checkBox = QStringLiteral("check box");
const QString pageTab = QStringLiteral("page tab");

TalvoWalk::Match named(const QString& role, const QString& name) {
    return [role, name](const AccessibilityClient::Node& node) {
        return node.role == role && node.name == name;
    };
}

// The names of the page tabs directly inside the page tab list on screen.
QStringList tabsOfTabList(TalvoWalk& walk) {
    const QList<AccessibilityClient::Node> nodes = walk.onScreen();
    QStringList tabs;
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        if (nodes[i].role != QStringLiteral("page tab list")) {
            continue;
        }
        for (qsizetype j = i + 1; j < nodes.size() && nodes[j].depth > nodes[i].depth; ++j) {
            if (nodes[j].depth == nodes[i].depth + 1 && nodes[j].role == pageTab) {
                tabs << nodes[j].name;
            }
        }
        break;
    }
    return tabs;
}

// Opens the picker from the card and presses its automatic row, named after the country in use.
bool pressAutomaticRow(TalvoWalk& walk) {
    if (!walk.press(pushButton, walk.text("location"))) {
        return false;
    }
    const auto automatic = walk.waitFor(
        [&](const AccessibilityClient::Node& node) {
            return node.name.startsWith(walk.text("automatic") + QStringLiteral(", "));
        },
        QStringLiteral("the automatic row"));
    return automatic && walk.press(*automatic);
}

}  // namespace

class Walks : public testing::Test {
protected:
    void SetUp() override {
        if (!walk.unavailable().isEmpty()) {
            GTEST_SKIP() << walk.unavailable().toStdString();
        }
        FakeNative::install();
    }

    TalvoWalk walk;
};

TEST_F(Walks, MainPageTabsAndSettingsAnswerPressesAndQuitEndsWithZero) {
    ASSERT_TRUE(walk.start()) << walk.failure().toStdString();
    const QString ru = LocaleCustom::ruName;
    const QString en = LocaleCustom::enName;

    // A fresh profile starts in Russian on the VPN tab: "VPN, tab, selected", one of the two
    // tabs of a page tab list.
    ASSERT_TRUE(walk.waitForNamed(pushButton, walk.text("settings")));
    const auto vpnTab = walk.waitForNamed(pageTab, walk.text("tabVPN"));
    ASSERT_TRUE(vpnTab);
    EXPECT_TRUE(vpnTab->selected());
    EXPECT_FALSE(vpnTab->checked());
    EXPECT_EQ(tabsOfTabList(walk), (QStringList{walk.text("tabVPN"), walk.text("tabAbout")}));

    // The About tab: its links appear and its tab shows as selected, the VPN tab no longer.
    ASSERT_TRUE(walk.press(pageTab, walk.text("tabAbout")));
    EXPECT_TRUE(walk.waitFor(
        [&](const AccessibilityClient::Node& node) {
            return node.role == pageTab && node.name == walk.text("tabAbout") && node.selected();
        },
        QStringLiteral("the About tab selected")));
    EXPECT_TRUE(walk.waitFor(
        [&](const AccessibilityClient::Node& node) {
            return node.role == pageTab && node.name == walk.text("tabVPN") && !node.selected();
        },
        QStringLiteral("the VPN tab no longer selected")));
    EXPECT_TRUE(walk.waitForNamed(QString(), walk.text("faq")));
    ASSERT_TRUE(walk.press(pageTab, walk.text("tabVPN")));
    EXPECT_TRUE(walk.waitUntilGone(
        [&](const AccessibilityClient::Node& node) { return node.name == walk.text("faq"); },
        QStringLiteral("the About tab's links")));

    // The settings screen: its options appear, the language changes every name at once.
    ASSERT_TRUE(walk.press(pushButton, walk.text("settings")));
    EXPECT_TRUE(walk.waitForNamed(QString(), walk.text("connectProxyMode")));
    EXPECT_TRUE(walk.waitForNamed(QString(), ru));
    ASSERT_TRUE(walk.press(QString(), en));
    ASSERT_TRUE(walk.waitForNamed(QString(), QStringLiteral("System proxy")));
    EXPECT_TRUE(walk.waitFor(
        [&](const AccessibilityClient::Node& node) { return node.name == en && node.checked(); },
        QStringLiteral("English selected")));
    ASSERT_TRUE(walk.press(pushButton, QStringLiteral("Close")));
    EXPECT_TRUE(walk.waitUntilGone(named(pushButton, QStringLiteral("Close")),
                                   QStringLiteral("the settings screen")));
    EXPECT_TRUE(walk.waitForNamed(pushButton, QStringLiteral("Settings")));
    EXPECT_TRUE(walk.waitForNamed(pageTab, QStringLiteral("about")));

    EXPECT_EQ(walk.quitFromTray(), 0);
    EXPECT_TRUE(FakeCores::runningCores().isEmpty());
}

namespace {

const QString label = QStringLiteral("label");

bool isField(const AccessibilityClient::Node& node) {
    return node.role == QStringLiteral("text") || node.role == QStringLiteral("entry");
}

QString libWin(const QString& name) {
    return TestEnv::dir() + QStringLiteral("/lib_win/") + name;
}

QString link(int i, const QString& title) {
    return QStringLiteral(
               "vless://uuid-%1@h%1.talvo.example:443?type=tcp&security=reality&pbk=PBK"
               "&sid=ab&fp=chrome&flow=xtls-rprx-vision#%2")
        .arg(i)
        .arg(title);
}

// Adds a key of these links the way a person could before opening the window: with the
// command-line tool. Gives the stored servers' tags by title.
QHash<QString, QString> storeLinks(const QStringList& links) {
    const QString block = QString::fromLatin1(links.join(QLatin1Char('\n')).toUtf8().toBase64());
    const auto cli = [](const QStringList& arguments) {
        QProcess process;
        process.setWorkingDirectory(TestEnv::dir());
        process.start(QStringLiteral(TALVO_BIN_DIR "/talvovpn-cli"), arguments);
        process.waitForFinished(60000);
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return process.readAllStandardOutput();
    };
    cli({QStringLiteral("keys"), QStringLiteral("add"), block, QStringLiteral("--title"),
         QStringLiteral("Walk key")});
    QHash<QString, QString> tags;
    const QJsonArray keys =
        QJsonDocument::fromJson(cli({QStringLiteral("keys"), QStringLiteral("export")})).array();
    for (const QJsonValue& key : keys) {
        for (const QJsonValue& server : key[QStringLiteral("vlessStatics")].toArray()) {
            tags.insert(server[QStringLiteral("title")].toString(),
                        server[QStringLiteral("tag")].toString());
        }
    }
    return tags;
}

// A key of made-up servers with these titles.
QHash<QString, QString> storeKey(const QStringList& titles) {
    QStringList links;
    for (int i = 0; i < titles.size(); ++i) {
        links.append(link(i + 1, titles[i]));
    }
    return storeLinks(links);
}

QStringList proxyCalls() {
    QStringList calls = FakeNative::calls();
    calls.removeIf(
        [](const QString& c) { return !c.startsWith(QStringLiteral("SetSystemProxy")); });
    return calls;
}

QStringList xrayCalls() {
    return QString::fromUtf8(TestEnv::readFile(libWin(QStringLiteral("fake_xray_calls.log"))))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

}  // namespace

// The connection's own services for the walks: the connectivity check (204 while "online")
// and the deployment file that points the program at it.
class ConnectWalks : public Walks {
protected:
    void SetUp() override {
        Walks::SetUp();
        if (IsSkipped()) {
            return;
        }
        check.setHandler(
            [](const FakeHttpServer::Request&) { return FakeHttpServer::Reply::of(204, {}); });
        ASSERT_TRUE(check.listen());
        deployment.insert(QStringLiteral("connectivityCheckUrl"),
                          check.url(QStringLiteral("/generate_204")));
    }

    QProcessEnvironment deploymentEnv() {
        QProcessEnvironment env;
        env.insert(QStringLiteral("TALVOVPN_DEPLOYMENT"),
                   TestEnv::writeFile(QStringLiteral("deployment.json"),
                                      QJsonDocument(deployment).toJson()));
        return env;
    }

    // The card's status line once it reads `description` ("online", "offline", "disconnected").
    std::optional<AccessibilityClient::Node> waitForStatus(const QString& description) {
        return walk.waitFor(
            [&](const AccessibilityClient::Node& node) { return node.description == description; },
            QStringLiteral("the status line described as ") + description);
    }

    // The picker's row of `title` once it shows a measured delay; gives the delay shown.
    std::optional<int> waitForRow(const QString& title,
                                  std::optional<AccessibilityClient::Node>* row = nullptr) {
        const QRegularExpression form(
            QStringLiteral("^") + QRegularExpression::escape(title) + QStringLiteral(", (\\d+) ") +
            QRegularExpression::escape(walk.text("milliseconds")) + QStringLiteral("$"));
        const auto found = walk.waitFor(
            [&](const AccessibilityClient::Node& node) {
                return node.role == pushButton && form.match(node.name).hasMatch();
            },
            title + QStringLiteral(" with its delay"));
        if (row) {
            *row = found;
        }
        return found ? std::optional<int>(form.match(found->name).captured(1).toInt())
                     : std::nullopt;
    }

    // Opens the picker on the walks' three servers, checks that the delays shown rise from
    // Finland to Germany to the Netherlands, and presses Germany's row.
    void pickGermanyAfterTheDelaysInTheirOrder() {
        ASSERT_TRUE(walk.press(pushButton, walk.text("location")));
        const std::optional<int> finland = waitForRow(QStringLiteral("Finland 1"));
        const std::optional<int> netherlands = waitForRow(QStringLiteral("Netherlands 3"));
        std::optional<AccessibilityClient::Node> germanyRow;
        const std::optional<int> germany = waitForRow(QStringLiteral("Germany 2"), &germanyRow);
        ASSERT_TRUE(finland && germany && netherlands && germanyRow);
        EXPECT_LT(*finland, *germany);
        EXPECT_LT(*germany, *netherlands);
        ASSERT_TRUE(walk.press(*germanyRow));
    }

    // Switches the connection mode on the settings screen and comes back.
    void chooseMode(const char* modeKey) {
        ASSERT_TRUE(walk.press(pushButton, walk.text("settings")));
        ASSERT_TRUE(walk.press(checkBox, walk.text(modeKey)));
        EXPECT_TRUE(walk.waitFor(
            [&](const AccessibilityClient::Node& node) {
                return node.name == walk.text(modeKey) && node.checked() && node.role == checkBox;
            },
            QStringLiteral("the mode chosen")));
        ASSERT_TRUE(walk.press(pushButton, walk.text("close")));
        walk.waitUntilGone(named(checkBox, walk.text(modeKey)), QStringLiteral("the settings"));
    }

    FakeHttpServer check{FakeHttpServer::Scheme::http};
    QJsonObject deployment;
};

TEST_F(ConnectWalks, StoredKeyConnectPickPinAutomaticDisconnectAndQuitInProxyMode) {
    const QHash<QString, QString> tags =
        storeKey({QStringLiteral("Finland 1"), QStringLiteral("Germany 2"),
                  QStringLiteral("Netherlands 3")});
    ASSERT_EQ(tags.size(), 3);
    TestEnv::writeFile(
        QStringLiteral("lib_win/fake_xray.json"),
        QJsonDocument(
            QJsonObject{
                {QStringLiteral("delays"),
                 QJsonArray{
                     QJsonObject{{QStringLiteral("tag"), tags[QStringLiteral("Finland 1")]},
                                 {QStringLiteral("delay"), 41}},
                     QJsonObject{{QStringLiteral("tag"), tags[QStringLiteral("Germany 2")]},
                                 {QStringLiteral("delay"), 87}},
                     QJsonObject{{QStringLiteral("tag"), tags[QStringLiteral("Netherlands 3")]},
                                 {QStringLiteral("delay"), 230}}}}})
            .toJson());
    ASSERT_TRUE(walk.start(deploymentEnv())) << walk.failure().toStdString();

    chooseMode("connectProxyMode");

    // Connect on the card: the connection layer, then the green status and the system proxy.
    ASSERT_TRUE(walk.press(pushButton, walk.text("connect")));
    EXPECT_TRUE(walk.waitForNamed(QString(), walk.text("connecting")));
    ASSERT_TRUE(waitForStatus(QStringLiteral("online")));
    EXPECT_TRUE(walk.waitForNamed(pushButton, walk.text("disconnect")));
    ASSERT_EQ(proxyCalls().size(), 1);
    EXPECT_NE(proxyCalls().first(), QStringLiteral("SetSystemProxy null"));

    // The picker shows every server with its delay; a row pins its server.
    // The core's measurements, in their order (41, 87 and 230 ms scripted).
    ASSERT_NO_FATAL_FAILURE(pickGermanyAfterTheDelaysInTheirOrder());
    // The fake Xray records each override of the balancer; an empty target is automatic.
    const auto overridden = [&](const QString& target) {
        return TalvoWalk::eventually([&] {
            const QStringList overrides =
                xrayCalls().filter(QStringLiteral("OverrideBalancerTarget "));
            return !overrides.isEmpty() && overrides.last().endsWith(QLatin1Char(' ') + target);
        });
    };
    EXPECT_TRUE(overridden(tags[QStringLiteral("Germany 2")]))
        << xrayCalls().join(QLatin1Char('\n')).toStdString();
    walk.waitUntilGone(named(pushButton, walk.text("sort")), QStringLiteral("the picker"));

    // Back to automatic: the automatic row names the country in use.
    ASSERT_TRUE(pressAutomaticRow(walk));
    EXPECT_TRUE(overridden(QString())) << xrayCalls().join(QLatin1Char('\n')).toStdString();

    // Disconnect: the layer, then the grey status; the system proxy is cleared.
    ASSERT_TRUE(walk.press(pushButton, walk.text("disconnect")));
    ASSERT_TRUE(waitForStatus(QStringLiteral("disconnected")));
    EXPECT_EQ(proxyCalls().value(proxyCalls().size() - 1), QStringLiteral("SetSystemProxy null"));
    EXPECT_TRUE(TalvoWalk::eventually([] { return FakeCores::runningCores().isEmpty(); }));

    // Connected again, then Quit from the tray: the proxy is cleared on the way out.
    ASSERT_TRUE(walk.press(pushButton, walk.text("connect")));
    ASSERT_TRUE(waitForStatus(QStringLiteral("online")));
    EXPECT_EQ(walk.quitFromTray(), 0);
    EXPECT_TRUE(TalvoWalk::eventually([] { return FakeCores::runningCores().isEmpty(); }));
    EXPECT_EQ(proxyCalls().size(), 4) << proxyCalls().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(proxyCalls().value(proxyCalls().size() - 1), QStringLiteral("SetSystemProxy null"));
}

TEST_F(ConnectWalks, TheRealCoresCarryTheWindowsConnectionThroughTheServerPicked) {
    if (const QString why = RealityServer::unavailable(); !why.isEmpty()) {
        GTEST_SKIP() << why.toStdString();
    }
    // Three real servers, each answering the observatory's probe 60 ms after the one before.
    std::vector<std::unique_ptr<RealityServer>> servers;
    QStringList links;
    const QStringList titles{QStringLiteral("Finland 1"), QStringLiteral("Germany 2"),
                             QStringLiteral("Netherlands 3")};
    for (qsizetype i = 0; i < titles.size(); ++i) {
        RealityServer::Options options;
        options.name = titles[i];
        options.transport =
            i == 2 ? RealityServer::Transport::xhttp : RealityServer::Transport::tcpVision;
        options.checkDelayMs = int(i) * 60;
        servers.push_back(std::make_unique<RealityServer>(options));
        ASSERT_EQ(servers.back()->start(), QString());
        links << servers.back()->link();
    }
    storeLinks(links);
    ASSERT_TRUE(walk.start(deploymentEnv())) << walk.failure().toStdString();
    // The real cores in place of the fakes the walk put there; nothing has started them yet.
    RealityServer::installCores();
    chooseMode("connectProxyMode");

    ASSERT_TRUE(walk.press(pushButton, walk.text("connect")));
    ASSERT_TRUE(waitForStatus(QStringLiteral("online")));
    ASSERT_EQ(proxyCalls().size(), 1);
    const int port = proxyCalls().first().section(QLatin1Char(' '), 1).toInt();
    // The server that carries a request through the system proxy the program set.
    const auto carrier = [port] {
        QNetworkAccessManager manager;
        manager.setProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), quint16(port)));
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:9/who")));
        request.setTransferTimeout(10000);
        std::unique_ptr<QNetworkReply> reply(manager.get(request));
        TalvoWalk::eventually([&] { return reply->isFinished(); }, 15000);
        return QString::fromUtf8(reply->readAll()).trimmed();
    };
    const auto carriedBy = [&](const QString& title) {
        return TalvoWalk::eventually([&] { return carrier() == title; }, 15000);
    };
    // The first connect pins the fastest.
    EXPECT_TRUE(carriedBy(QStringLiteral("Finland 1")));

    // The picker shows the delays Xray measured, in the servers' order.
    ASSERT_NO_FATAL_FAILURE(pickGermanyAfterTheDelaysInTheirOrder());
    EXPECT_TRUE(carriedBy(QStringLiteral("Germany 2")));
    walk.waitUntilGone(named(pushButton, walk.text("sort")), QStringLiteral("the picker"));

    // Automatic: the balancer's own choice, the fastest.
    ASSERT_TRUE(pressAutomaticRow(walk));
    EXPECT_TRUE(carriedBy(QStringLiteral("Finland 1")));

    ASSERT_TRUE(walk.press(pushButton, walk.text("disconnect")));
    ASSERT_TRUE(waitForStatus(QStringLiteral("disconnected")));
    EXPECT_EQ(proxyCalls().value(proxyCalls().size() - 1), QStringLiteral("SetSystemProxy null"));
    EXPECT_TRUE(TalvoWalk::eventually([] { return FakeCores::runningCores().isEmpty(); }));
}

namespace {

const QString subscriptionPath = QStringLiteral("/sub/walk");

QString threeServerLinks() {
    QStringList links;
    const QStringList titles{QStringLiteral("Finland 1"), QStringLiteral("Germany 2"),
                             QStringLiteral("Netherlands 3")};
    for (int i = 0; i < titles.size(); ++i) {
        links.append(link(i + 1, titles[i]));
    }
    return links.join(QLatin1Char('\n'));
}

QByteArray threeServerBlock() {
    return threeServerLinks().toUtf8().toBase64();
}

}  // namespace

// The service's backend for the walks that add keys: the key domains, the SNI list, the QR
// transfer and the subscription content, over TLS with the test certificate, which the
// program alone trusts.
class BackendWalks : public ConnectWalks {
protected:
    void SetUp() override {
        walk.trustOnly(TestTls::certificate());
        ConnectWalks::SetUp();
        if (IsSkipped()) {
            return;
        }
        backend.setHandler(
            [this](const FakeHttpServer::Request& request) { return _answer(request); });
        ASSERT_TRUE(backend.listen());
        // Two of the three addresses refuse connections, so each QR request reaches the
        // backend once and its answers come in the scripted order.
        const QString refused = FakeHttpServer::refusedBaseUrl(FakeHttpServer::Scheme::https);
        deployment.insert(
            QStringLiteral("baseUrls"),
            QJsonArray{backend.url(QStringLiteral("/api/")), refused + QStringLiteral("/api/"),
                       refused + QStringLiteral("/api/")});
        deployment.insert(QStringLiteral("listsSecretCode"), QString(24, QLatin1Char('l')));
        deployment.insert(QStringLiteral("qrSecretCode"), QString(128, QLatin1Char('a')));
        deployment.insert(QStringLiteral("subscriptionMirrorHosts"),
                          QJsonArray{QStringLiteral("127.0.0.1")});
    }

    // The service's subscription link; its content is fetched at the mirror, this backend.
    QString subscriptionLink() const {
        return QStringLiteral("https://sub.talvo.example:%1%2")
            .arg(backend.port())
            .arg(subscriptionPath);
    }

    int requestsTo(const QByteArray& path) const {
        int count = 0;
        for (const FakeHttpServer::Request& request : backend.requests) {
            count += request.target == path ? 1 : 0;
        }
        return count;
    }

    FakeHttpServer backend{FakeHttpServer::Scheme::https};
    // Answers of get_qr_connect in turn; the last one repeats.
    QList<FakeHttpServer::Reply> qrAnswers{FakeHttpServer::Reply::of(425, "{}")};

private:
    FakeHttpServer::Reply _answer(const FakeHttpServer::Request& request) {
        if (request.target == "/api/get_allowed_domain/") {
            return FakeHttpServer::Reply::of(200, R"({"domains": ["talvo.example"]})");
        }
        if (request.target == "/api/get_allowed_sni/") {
            return FakeHttpServer::Reply::of(200, R"({"snis": ["www.example.org"]})");
        }
        if (request.target == "/api/new_qr_connect/") {
            return FakeHttpServer::Reply::of(200, "{}");
        }
        if (request.target == "/api/get_qr_connect/") {
            return qrAnswers.size() > 1 ? qrAnswers.takeFirst() : qrAnswers.first();
        }
        if (request.target == subscriptionPath.toUtf8()) {
            FakeHttpServer::Reply reply = FakeHttpServer::Reply::of(200, threeServerBlock());
            reply.contentType = "text/plain";
            return reply;
        }
        return FakeHttpServer::Reply::of(404, "{}");
    }
};

TEST_F(BackendWalks, FreshProfilePastedSubscriptionConnectsInBothModesAndQuits) {
    ASSERT_TRUE(walk.start(deploymentEnv())) << walk.failure().toStdString();

    // No key yet: the panel leads to the key page, where the link is pasted from the clipboard.
    ASSERT_TRUE(walk.press(pushButton, walk.text("enterKey")));
    ASSERT_TRUE(walk.desktop().setClipboard(subscriptionLink()));
    ASSERT_TRUE(walk.press(pushButton, walk.text("paste")));
    const auto keyField = walk.waitFor(
        [&](const AccessibilityClient::Node& node) {
            return node.name == walk.text("pasteKey") && isField(node) &&
                   walk.accessibility()->text(node.ref) == subscriptionLink();
        },
        QStringLiteral("the key field holding the link"));
    ASSERT_TRUE(keyField);
    // The check fetches the subscription at the mirror.
    EXPECT_TRUE(TalvoWalk::eventually([&] { return requestsTo(subscriptionPath.toUtf8()) >= 1; }));

    // The name, typed over the one the page suggests.
    const auto nameField = walk.waitFor(
        [&](const AccessibilityClient::Node& node) {
            return node.name == walk.text("enterKeyName") && isField(node);
        },
        QStringLiteral("the name field"));
    ASSERT_TRUE(nameField);
    ASSERT_TRUE(walk.desktop().click(walk.accessibility()->extents(nameField->ref).center()));
    ASSERT_TRUE(walk.desktop().keys({QStringLiteral("ctrl+a")}));
    ASSERT_TRUE(walk.desktop().type(QStringLiteral("Road key")));
    EXPECT_TRUE(TalvoWalk::eventually(
        [&] { return walk.accessibility()->text(nameField->ref) == QStringLiteral("Road key"); }));
    ASSERT_TRUE(walk.press(pushButton, walk.text("save")));

    // The card, then a connection in VPN mode: both cores run.
    ASSERT_TRUE(walk.waitForNamed(QString(), QStringLiteral("Road key")));
    ASSERT_TRUE(walk.press(pushButton, walk.text("connect")));
    ASSERT_TRUE(waitForStatus(QStringLiteral("online")));
    EXPECT_TRUE(FakeCores::started(libWin({}), QStringLiteral("fake_sing_box")));
    EXPECT_TRUE(proxyCalls().isEmpty());

    // The picker: every server with its delay (the fake Xray answers 100 for each), a pin,
    // then automatic again.
    ASSERT_TRUE(walk.press(pushButton, walk.text("location")));
    EXPECT_EQ(waitForRow(QStringLiteral("Finland 1")), waitForRow(QStringLiteral("Netherlands 3")));
    std::optional<AccessibilityClient::Node> germanyRow;
    ASSERT_TRUE(waitForRow(QStringLiteral("Germany 2"), &germanyRow));
    ASSERT_TRUE(walk.press(*germanyRow));
    EXPECT_TRUE(TalvoWalk::eventually(
        [] { return !xrayCalls().filter(QStringLiteral("OverrideBalancerTarget ")).isEmpty(); }));
    walk.waitUntilGone(named(pushButton, walk.text("sort")), QStringLiteral("the picker"));
    ASSERT_TRUE(pressAutomaticRow(walk));
    EXPECT_TRUE(TalvoWalk::eventually([] {
        const QStringList overrides = xrayCalls().filter(QStringLiteral("OverrideBalancerTarget "));
        return overrides.size() >= 2 && overrides.last().endsWith(QLatin1Char(' '));
    })) << xrayCalls().join(QLatin1Char('\n')).toStdString();

    ASSERT_TRUE(walk.press(pushButton, walk.text("disconnect")));
    ASSERT_TRUE(waitForStatus(QStringLiteral("disconnected")));
    EXPECT_TRUE(TalvoWalk::eventually([] { return FakeCores::runningCores().isEmpty(); }));

    // System-proxy mode: the proxy is set while connected and cleared on disconnect.
    chooseMode("connectProxyMode");
    // (A disconnection clears the proxy in either mode.)
    const qsizetype before = proxyCalls().size();
    ASSERT_TRUE(walk.press(pushButton, walk.text("connect")));
    ASSERT_TRUE(waitForStatus(QStringLiteral("online")));
    ASSERT_EQ(proxyCalls().size(), before + 1);
    EXPECT_TRUE(proxyCalls().last().startsWith(QStringLiteral("SetSystemProxy ")));
    EXPECT_NE(proxyCalls().last(), QStringLiteral("SetSystemProxy null"));
    ASSERT_TRUE(walk.press(pushButton, walk.text("disconnect")));
    ASSERT_TRUE(waitForStatus(QStringLiteral("disconnected")));
    EXPECT_EQ(proxyCalls().value(proxyCalls().size() - 1), QStringLiteral("SetSystemProxy null"));

    EXPECT_EQ(walk.quitFromTray(), 0);
    EXPECT_TRUE(TalvoWalk::eventually([] { return FakeCores::runningCores().isEmpty(); }));
}

TEST_F(BackendWalks, KeyFromThePhoneArrivesAfterTwoEarlyPolls) {
    qrAnswers = {FakeHttpServer::Reply::of(425, "{}"), FakeHttpServer::Reply::of(425, "{}"),
                 FakeHttpServer::Reply::of(
                     200, QJsonDocument(
                              QJsonObject{{QStringLiteral("key_name"), QStringLiteral("Phone key")},
                                          {QStringLiteral("key_value"), threeServerLinks()}})
                              .toJson(QJsonDocument::Compact))};
    ASSERT_TRUE(walk.start(deploymentEnv())) << walk.failure().toStdString();

    // The program reaches the backend over TLS at start (the key domains).
    EXPECT_TRUE(TalvoWalk::eventually([&] { return requestsTo("/api/get_allowed_domain/") > 0; }));
    ASSERT_TRUE(walk.press(pushButton, walk.text("qrCode")));
    EXPECT_TRUE(walk.waitForNamed(QString(), walk.text("addingKey")));
    // The key arrives on the third poll: the screen closes and the card shows it.
    ASSERT_TRUE(walk.waitForNamed(QString(), QStringLiteral("Phone key")));
    EXPECT_EQ(requestsTo("/api/new_qr_connect/"), 1);
    EXPECT_EQ(requestsTo("/api/get_qr_connect/"), 3);
    EXPECT_TRUE(walk.waitUntilGone(named(QString(), walk.text("addingKey")),
                                   QStringLiteral("the QR screen")));
    EXPECT_TRUE(walk.waitForNamed(pushButton, walk.text("connect")));

    EXPECT_EQ(walk.quitFromTray(), 0);
}
