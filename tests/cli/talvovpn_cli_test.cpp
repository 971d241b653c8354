#include <gtest/gtest.h>

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <qcoro/qcorotask.h>
#include <nlohmann/json.hpp>

#include "backend/allowed_domains.h"
#include "cli/key_commands.h"
#include "cli_process.h"
#include "core/preferences.h"
#include "fakes/fake_http_server.h"
#include "fakes/test_tls.h"
#include "keys/vpn_key_new.h"
#include "support/test_env.h"

using json = nlohmann::ordered_json;

namespace {

const QString linkA = QStringLiteral(
    "vless://u@a.example:443?type=tcp&pbk=P&sni=s.example&sid=S&fp=c&flow=f#Finland 1");
const QString linkB = QStringLiteral("vless://u@b.example:8443?type=grpc&pbk=P&sid=S&fp=c#Japan 2");

QString stored() {
    return Preferences().value(Preferences::keyVpnKeysNew).value_or(QString());
}

}  // namespace

TEST(TalvovpnCli, HelpAndVersion) {
    const CliRun version = runCli({QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, QStringLiteral("1.4.7\n"));
    const CliRun help = runCli({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* word :
         {"parse TEXT", "keys list", "keys add", "--title", "keys remove ID", "keys export"}) {
        EXPECT_TRUE(help.out.contains(QLatin1String(word))) << word;
    }
}

TEST(TalvovpnCli, BadArgumentsGiveOneLineAndChangeNothing) {
    ASSERT_EQ(runCli({QStringLiteral("keys"), QStringLiteral("add"), linkA}).exitCode, 0);
    const QString before = stored();
    const QList<QStringList> cases = {
        {},
        {"frob"},
        {"parse"},
        {"parse", "a", "b"},
        {"keys"},
        {"keys", "frob"},
        {"keys", "add"},
        {"keys", "add", linkA, "--title"},
        {"keys", "add", linkA, linkB},
        {"keys", "remove"},
        {"keys", "list", "extra"},
        {"keys", "add", "not a key"},
        {"keys", "remove", "no-such-id"},
        {"parse", "not a key"},
    };
    for (const QStringList& args : cases) {
        const CliRun run = runCli(args);
        const QString name = args.join(QLatin1Char(' '));
        EXPECT_NE(run.exitCode, 0) << name.toStdString();
        EXPECT_EQ(run.err.count(QLatin1Char('\n')), 1)
            << name.toStdString() << ": " << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << name.toStdString();
        EXPECT_EQ(stored(), before) << name.toStdString();
    }
}

TEST(TalvovpnCli, ParsePrintsTheStoredForm) {
    const struct {
        const char* name;
        QStringList args;
        QByteArray input;
        int servers;  // 0: no key
    } cases[] = {
        {"links as an argument", {"parse", linkA + "\n" + linkB}, {}, 2},
        {"links on standard input", {"parse", "-"}, (linkA + "\n" + linkB + "\n").toUtf8(), 2},
        {"base64 as an argument",
         {"parse", QString::fromLatin1((linkA + "\n" + linkB).toUtf8().toBase64())},
         {},
         2},
        // Standard input is taken exactly as given: the final line break breaks the base64.
        {"base64 with a line break on standard input",
         {"parse", "-"},
         (linkA + "\n" + linkB).toUtf8().toBase64() + "\n",
         0},
    };
    for (const auto& c : cases) {
        const CliRun run = runCli(c.args, c.input);
        EXPECT_EQ(run.exitCode, c.servers ? 0 : 1) << c.name;
        if (!c.servers) {
            continue;
        }
        const json printed = json::parse(run.out.toStdString(), nullptr, false);
        ASSERT_TRUE(printed.is_object()) << c.name;
        const auto key = VpnKeyNew::fromJson(printed);
        ASSERT_TRUE(key) << c.name;
        EXPECT_EQ(key->vlessStatics.size(), c.servers) << c.name;
        EXPECT_EQ(key->overrideSni, QStringLiteral("s.example")) << c.name;
        EXPECT_EQ(key->title, QString()) << c.name;
        EXPECT_EQ(QString::fromStdString(printed.dump()),
                  QString::fromStdString(key->toJson().dump()))
            << c.name;
    }
    EXPECT_TRUE(stored().isEmpty());
}

TEST(TalvovpnCli, KeysRoundTripThroughThePreferencesFile) {
    const CliRun added = runCli({"keys", "add", linkA + "\n" + linkB, "--title", "Work"});
    ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();
    const QString workId = added.out.trimmed();
    const CliRun addedFromInput = runCli({"keys", "add", "-"}, linkB.toUtf8());
    ASSERT_EQ(addedFromInput.exitCode, 0);
    const QString defaultId = addedFromInput.out.trimmed();

    // The window program's store holds both, in order.
    const json storedList = json::parse(stored().toStdString());
    ASSERT_EQ(storedList.size(), 2u);
    EXPECT_EQ(storedList[0]["id"], workId.toStdString());
    EXPECT_EQ(storedList[0]["title"], "Work");
    EXPECT_EQ(storedList[1]["title"], KeyCommands::defaultTitle.toStdString());

    const CliRun listed = runCli({"keys", "list"});
    EXPECT_EQ(listed.exitCode, 0);
    EXPECT_EQ(listed.out, workId + "\tWork\t2\t-\n" + defaultId + "\tMy VPN key\t1\t-\n");

    const CliRun exported = runCli({"keys", "export"});
    EXPECT_EQ(exported.exitCode, 0);
    EXPECT_EQ(exported.out, stored() + "\n");

    const CliRun removed = runCli({"keys", "remove", workId});
    EXPECT_EQ(removed.exitCode, 0);
    EXPECT_EQ(runCli({"keys", "list"}).out, defaultId + "\tMy VPN key\t1\t-\n");
    EXPECT_EQ(json::parse(stored().toStdString()).size(), 1u);
}

TEST(TalvovpnCli, SubscriptionLinksAreFetchedWhileTheToolRuns) {
    // The tool does not trust the test certificate, so the mirror here only notes that the
    // tool came to fetch, then hangs up: no key, and nothing stored.
    QTcpServer mirror;
    ASSERT_TRUE(mirror.listen(QHostAddress::LocalHost, 0));
    int connections = 0;
    QObject::connect(&mirror, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = mirror.nextPendingConnection()) {
            ++connections;
            socket->abort();
            socket->deleteLater();
        }
    });
    const QString link =
        QStringLiteral("https://sub.talvo.invalid:%1/s/abc").arg(mirror.serverPort());
    const CliRun run =
        runCli({"keys", "add", link}, {}, R"({"subscriptionMirrorHosts": ["127.0.0.1"]})");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_GE(connections, 1);
    EXPECT_TRUE(stored().isEmpty());
}

TEST(KeyCommands, AddFetchesASubscriptionInProcess) {
    TestTls::trustInThisProcess();
    AllowedDomains::domains.clear();
    FakeHttpServer mirror(FakeHttpServer::Scheme::https, [](const FakeHttpServer::Request&) {
        FakeHttpServer::Reply reply;
        reply.body = (linkA + "\n" + linkB).toUtf8().toBase64();
        return reply;
    });
    ASSERT_TRUE(mirror.listen());
    const QString link = QStringLiteral("https://sub.talvo.invalid:%1/s/abc").arg(mirror.port());

    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    Preferences preferences;
    DeploymentSettings settings;
    settings.subscriptionMirrorHosts = {QStringLiteral("127.0.0.1")};
    CliContext context{outStream, errStream, [] { return QByteArray(); }, settings, preferences};
    const auto commands = KeyCommands::commands();
    const auto keys = std::find_if(commands.begin(), commands.end(), [](const CliCommand& c) {
        return c.name == QLatin1String("keys");
    });
    ASSERT_NE(keys, commands.end());

    EXPECT_EQ(QCoro::waitFor(keys->run({"add", link, "--title=Sub"}, &context)), 0)
        << err.toStdString();
    EXPECT_EQ(mirror.requests.size(), 1);
    const json storedList = json::parse(stored().toStdString());
    ASSERT_EQ(storedList.size(), 1u);
    EXPECT_EQ(storedList[0]["subscriptionLink"], link.toStdString());
    EXPECT_EQ(storedList[0]["title"], "Sub");
    EXPECT_EQ(storedList[0]["vlessStatics"].size(), 2u);
}
