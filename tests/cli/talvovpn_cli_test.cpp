#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <qcoro/qcorotask.h>
#include <nlohmann/json.hpp>
#include <optional>

#include "backend/allowed_domains.h"
#include "cli/key_commands.h"
#include "cli_process.h"
#include "core/preferences.h"
#include "core/user_home.h"
#include "fakes/fake_http_server.h"
#include "fakes/test_tls.h"
#include "keys/vpn_key_new.h"
#include "support/test_env.h"

#include <sys/stat.h>

using json = nlohmann::ordered_json;

namespace {

// Only this link carries an sni, so a key parsed from both links must take its overrideSni,
// s.example, from here.
const QString linkA = QStringLiteral(
    "vless://u@a.example:443?type=tcp&pbk=P&sni=s.example&sid=S&fp=c&flow=f#Finland 1");
const QString linkB = QStringLiteral("vless://u@b.example:8443?type=grpc&pbk=P&sid=S&fp=c#Japan 2");

// A list that was never written and an empty string both come back empty, so isEmpty() on the
// result means nothing has been stored.
QString stored() {
    return Preferences().value(Preferences::keyVpnKeysNew).value_or(QString());
}

}  // namespace

TEST(TalvovpnCli, HelpAndVersion) {
    const CliRun version = runCli({QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0);
    // The whole output is compared, so this string has to change together with the tool's version.
    EXPECT_EQ(version.out, QStringLiteral("1.4.7\n"));
    const CliRun help = runCli({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* word :
         {"parse TEXT", "keys list", "keys add", "--title", "keys remove ID", "keys export"}) {
        EXPECT_TRUE(help.out.contains(QLatin1String(word))) << word;
    }
}

TEST(TalvovpnCli, BadArgumentsGiveOneLineAndChangeNothing) {
    // One key is stored first, so that a refused command which still wrote, emptied or reordered
    // the list would show as a difference from before.
    ASSERT_EQ(runCli({QStringLiteral("keys"), QStringLiteral("add"), linkA}).exitCode, 0);
    const QString before = stored();
    // These cover missing, surplus and unknown arguments, and also well-formed commands whose
    // value is no good, such as an unknown id. All must fail in the same way: a non-zero exit, one
    // line on standard error, nothing on standard output.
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
        // Exactly one line break means one message that is properly ended; a usage text of several
        // lines would fail here.
        EXPECT_EQ(run.err.count(QLatin1Char('\n')), 1)
            << name.toStdString() << ": " << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << name.toStdString();
        EXPECT_EQ(stored(), before) << name.toStdString();
    }
}

TEST(TalvovpnCli, DashesAreWordsWhereTheyCanBe) {
    // "-" is standard input, an option takes any next word as its value, and "--" ends the
    // options, so that a text may begin with a dash.
    const struct {
        QStringList args;
        QByteArray input;
        const char* title;
    } cases[] = {
        {{"keys", "add", "-", "--title", "-x"}, linkA.toUtf8(), "-x"},
        {{"keys", "add", "--title", "--", "-"}, linkB.toUtf8(), "--"},
        {{"keys", "add", "--title=-", "--", "-"}, linkA.toUtf8(), "-"},
    };
    for (const auto& c : cases) {
        const QString name = c.args.join(QLatin1Char(' '));
        const CliRun run = runCli(c.args, c.input);
        ASSERT_EQ(run.exitCode, 0) << name.toStdString() << ": " << run.err.toStdString();
        const json storedList = json::parse(stored().toStdString());
        EXPECT_EQ(storedList.back()["title"], c.title) << name.toStdString();
        EXPECT_EQ(storedList.back()["id"], run.out.trimmed().toStdString()) << name.toStdString();
    }
    const CliRun parsed = runCli({"parse", "--", "-"}, linkA.toUtf8());
    EXPECT_EQ(parsed.exitCode, 0) << parsed.err.toStdString();
    EXPECT_TRUE(parsed.out.contains(QLatin1String("a.example")));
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
        // Text that holds no key gives 1, and there is then no output to parse, so the loop moves
        // on.
        EXPECT_EQ(run.exitCode, c.servers ? 0 : 1) << c.name;
        if (!c.servers) {
            continue;
        }
        // The last argument turns exceptions off: malformed output gives a discarded value, which
        // is not an object, and the next check reports it with the case's name.
        const json printed = json::parse(run.out.toStdString(), nullptr, false);
        ASSERT_TRUE(printed.is_object()) << c.name;
        const auto key = VpnKeyNew::fromJson(printed);
        ASSERT_TRUE(key) << c.name;
        EXPECT_EQ(key->vlessStatics.size(), c.servers) << c.name;
        EXPECT_EQ(key->overrideSni, QStringLiteral("s.example")) << c.name;
        // Parsing leaves the title empty. The default title is given only when a key is added, as
        // the round-trip test shows.
        EXPECT_EQ(key->title, QString()) << c.name;
        // Reading the output into a key and writing it out again must give the same text. The JSON
        // type keeps field order, so a field that fromJson drops, or one written in another place,
        // fails here. Both sides are dumped afresh, so the printed layout does not matter.
        EXPECT_EQ(QString::fromStdString(printed.dump()),
                  QString::fromStdString(key->toJson().dump()))
            << c.name;
    }
    // Checked once after all the runs: no parse, successful or not, may write to the store.
    EXPECT_TRUE(stored().isEmpty());
}

TEST(TalvovpnCli, RefusesToRunWithoutAHomeFolder) {
    const QByteArray home = qgetenv("HOME");
    // The XDG folders stay in the case's folder, so nothing lands under / even if it ran.
    const std::optional<QByteArray> cases[] = {std::nullopt, QByteArray(), "relative/home"};
    for (const auto& value : cases) {
        SCOPED_TRACE(value ? value->toStdString() : "unset");
        if (value) {
            qputenv("HOME", *value);
        } else {
            qunsetenv("HOME");
        }
        const CliRun added = runCli({"keys", "add", linkA});
        qputenv("HOME", home);
        EXPECT_EQ(added.exitCode, 1);
        EXPECT_TRUE(added.out.isEmpty());
        EXPECT_EQ(added.err, QStringLiteral("talvovpn-cli: ") + UserHome::missingText + "\n");
        EXPECT_TRUE(stored().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("relative")));
    }
    // --help and --version touch no user folder.
    qunsetenv("HOME");
    const CliRun version = runCli({QStringLiteral("--version")});
    qputenv("HOME", home);
    EXPECT_EQ(version.exitCode, 0);
}

TEST(TalvovpnCli, KeysRoundTripThroughThePreferencesFile) {
    const CliRun added = runCli({"keys", "add", linkA + "\n" + linkB, "--title", "Work"});
    ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();
    // On success keys add prints the new key's id, which is what keys remove takes later.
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
    // Fields are separated by tabs; the third is the number of servers, 2 for the key made from
    // both links and 1 for the one made from linkB.
    EXPECT_EQ(listed.out, workId + "\tWork\t2\t-\n" + defaultId + "\tMy VPN key\t1\t-\n");

    const CliRun exported = runCli({"keys", "export"});
    EXPECT_EQ(exported.exitCode, 0);
    // Export gives the stored text unchanged, with one line break added.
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
    // Port 0 lets the system pick a free port, which the link below then carries.
    ASSERT_TRUE(mirror.listen(QHostAddress::LocalHost, 0));
    int connections = 0;
    // One signal may stand for several waiting connections, hence the inner loop. The signal
    // arrives through this process's event loop, so the count relies on runCli handling events
    // while the tool runs.
    QObject::connect(&mirror, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = mirror.nextPendingConnection()) {
            ++connections;
            socket->abort();
            socket->deleteLater();
        }
    });
    // Names under .invalid never resolve, so a connection can reach the listener only through the
    // mirror host in the settings. That entry has no port, so the link's port has to be used for
    // the mirror too.
    const QString link =
        QStringLiteral("https://sub.talvo.invalid:%1/s/abc").arg(mirror.serverPort());
    const CliRun run =
        runCli({"keys", "add", link}, {}, R"({"subscriptionMirrorHosts": ["127.0.0.1"]})");
    EXPECT_EQ(run.exitCode, 1);
    // At least one, because the tool is free to try again after the connection is dropped.
    EXPECT_GE(connections, 1);
    EXPECT_TRUE(stored().isEmpty());
}

TEST(KeyCommands, AddFetchesASubscriptionInProcess) {
    // This trust covers the current process only, which is why the command runs here and not in a
    // child: a child would refuse the certificate, as in the test above.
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
    // A text stream over a QString writes straight into the string, so err can be read below
    // without a flush.
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    Preferences preferences;
    DeploymentSettings settings;
    settings.subscriptionMirrorHosts = {QStringLiteral("127.0.0.1")};
    CliContext context{outStream, errStream, [] { return QByteArray(); }, settings, preferences};
    const auto commands = KeyCommands::commands();
    // The iterator points into the local list of commands, so that list has to stay alive until
    // the command has finished.
    const auto keys = std::find_if(commands.begin(), commands.end(), [](const CliCommand& c) {
        return c.name == QLatin1String("keys");
    });
    ASSERT_NE(keys, commands.end());

    // The arguments start after the command's own name. The title is given in the --title=Sub form
    // here, while the other tests pass it as a separate argument.
    EXPECT_EQ(QCoro::waitFor(keys->run({"add", link, "--title=Sub"}, &context)), 0)
        << err.toStdString();
    EXPECT_EQ(mirror.requests.size(), 1);
    const json storedList = json::parse(stored().toStdString());
    ASSERT_EQ(storedList.size(), 1u);
    // The link is stored along with the two servers fetched through it, and it stays the original
    // link, not the mirror's address.
    EXPECT_EQ(storedList[0]["subscriptionLink"], link.toStdString());
    EXPECT_EQ(storedList[0]["title"], "Sub");
    EXPECT_EQ(storedList[0]["vlessStatics"].size(), 2u);
}

TEST(KeyCommands, WithoutDeploymentSettingsAnotherProvidersSubscriptionIsAdded) {
    // No deployment file: no domain list and no mirror, so the link goes to its own host.
    TestTls::trustInThisProcess();
    AllowedDomains::domains.clear();
    FakeHttpServer provider(FakeHttpServer::Scheme::https, [](const FakeHttpServer::Request&) {
        FakeHttpServer::Reply reply;
        reply.body = (linkA + "\n" + linkB).toUtf8();
        return reply;
    });
    ASSERT_TRUE(provider.listen());
    const QString link = QStringLiteral("https://127.0.0.1:%1/sub/u1").arg(provider.port());

    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    Preferences preferences;
    const DeploymentSettings none;
    CliContext context{outStream, errStream, [] { return QByteArray(); }, none, preferences};
    const auto commands = KeyCommands::commands();
    const auto keys = std::find_if(commands.begin(), commands.end(), [](const CliCommand& c) {
        return c.name == QLatin1String("keys");
    });
    ASSERT_NE(keys, commands.end());

    EXPECT_EQ(QCoro::waitFor(keys->run({"add", link}, &context)), 0) << err.toStdString();
    ASSERT_EQ(provider.requests.size(), 1);
    EXPECT_EQ(provider.requests[0].target, "/sub/u1");
    const json storedList = json::parse(stored().toStdString());
    ASSERT_EQ(storedList.size(), 1u);
    EXPECT_EQ(storedList[0]["subscriptionLink"], link.toStdString());
    EXPECT_EQ(storedList[0]["vlessStatics"].size(), 2u);
}

// Several tools read, extend and write the same list at once. If one wrote back a list it had read
// before another's change, a title would be missing at the end, even though each run reported
// success.
TEST(TalvovpnCli, KeysAddedAtTheSameTimeAreAllStored) {
    constexpr int runs = 4;
    QList<std::shared_ptr<QProcess>> processes;
    for (int i = 0; i < runs; ++i) {
        auto process = std::make_shared<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TALVOVPN_DEPLOYMENT"),
                   TestEnv::writeFile(QStringLiteral("deployment.json"), "{}"));
        process->setProcessEnvironment(env);
        // Started directly, because runCli returns the result of a finished run and so could not
        // make the runs overlap.
        process->start(QStringLiteral(TALVO_BIN_DIR "/talvovpn-cli"),
                       {"keys", "add", linkA, "--title", QStringLiteral("K%1").arg(i)});
        processes.append(process);
    }
    for (const auto& process : processes) {
        // qWaitFor keeps handling events, which is how the process objects learn that their
        // programs have ended. Waiting for one after another is enough, as all are already
        // running.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return process->state() == QProcess::NotRunning; }, 60000));
        EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().toStdString();
    }
    const json storedList = json::parse(stored().toStdString());
    QStringList titles;
    for (const auto& key : storedList) {
        titles.append(QString::fromStdString(key["title"].get<std::string>()));
    }
    // The order in which the runs get to write is not fixed, so only the set of titles is
    // compared.
    titles.sort();
    EXPECT_EQ(titles, (QStringList{"K0", "K1", "K2", "K3"}));
}

TEST(TalvovpnCli, KeysAreNotChangedWhileTheWindowProgramRuns) {
    ASSERT_EQ(runCli({"keys", "add", linkA}).exitCode, 0);
    const QString before = stored();
    // The id of a key that exists, so that the removal can fail only because of the lock and not
    // because the id is unknown.
    const QString id = QString::fromStdString(json::parse(before.toStdString())[0]["id"]);
    // The window program holds this lock for its whole run.
    QLockFile window(Preferences().windowLockPath());
    // A wait of 0 means try once: the lock must be free at this point.
    ASSERT_TRUE(window.tryLock(0));
    for (const QStringList& args : {QStringList{"keys", "add", linkB}, {"keys", "remove", id}}) {
        const CliRun run = runCli(args);
        EXPECT_EQ(run.exitCode, 1) << args.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains(QLatin1String("window program is running")))
            << run.err.toStdString();
        EXPECT_EQ(run.err.count(QLatin1Char('\n')), 1);
    }
    EXPECT_EQ(stored(), before);
    // Reading is fine meanwhile.
    EXPECT_EQ(runCli({"keys", "list"}).exitCode, 0);
    // The same add that was refused above now works, which shows that the lock alone stood in its
    // way.
    window.unlock();
    EXPECT_EQ(runCli({"keys", "add", linkB}).exitCode, 0);
}

TEST(TalvovpnCli, EndlessHugeAndSpecialInputsAreRefused) {
    ASSERT_EQ(runCli({"keys", "add", linkA}).exitCode, 0);
    const QString before = stored();
    const QString fifo = TestEnv::dir() + QStringLiteral("/fifo");
    // Opening a FIFO for reading blocks until somebody writes to it, and nobody does here. A tool
    // that simply opened the path would hang instead of giving a message.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString bigDeployment = TestEnv::writeFile(QStringLiteral("big.json"), "{}");
    // Growing the file fills it with zero bytes. 2 MiB is already too much for a deployment file,
    // while standard input is allowed up to 16 MiB.
    ASSERT_TRUE(QFile(bigDeployment).resize(2 * 1024 * 1024));
    const QString zero = QStringLiteral("/dev/zero");
    const struct {
        const char* name;
        QStringList args;
        // The first member names a file to use as standard input, the second a deployment file to
        // use in place of the generated one. /dev/zero is refused for its size as standard input,
        // but for its kind as a key file, since it is a device.
        CliStart start;
        const char* says;
    } cases[] = {
        {"endless standard input to parse", {"parse", "-"}, {zero, {}}, "larger than 16 MiB"},
        {"endless standard input to keys add", {"keys", "add", "-"}, {zero, {}}, "larger than"},
        {"deployment file that is a FIFO", {"keys", "list"}, {{}, fifo}, "not a regular file"},
        {"deployment file that is too large", {"keys", "list"}, {{}, bigDeployment}, "larger than"},
        {"key file that is a FIFO",
         {"xray-config", "--key", fifo, "--inbound", "1", "--api", "2"},
         {},
         "not a regular file"},
        {"key file that never ends",
         {"xray-config", "--key", zero, "--inbound", "1", "--api", "2"},
         {},
         "not a regular file"},
    };
    for (const auto& c : cases) {
        const CliRun run = runCli(c.args, {}, "{}", c.start);
        EXPECT_EQ(run.exitCode, 1) << c.name;
        EXPECT_TRUE(run.err.contains(QLatin1String(c.says)))
            << c.name << ": " << run.err.toStdString();
        EXPECT_EQ(stored(), before) << c.name;
    }

    // A preferences file that is a FIFO is neither waited for nor replaced.
    const QString prefs = Preferences().filePath();
    // The first keys add created this file, and mkfifo fails when the path is taken, so it has to
    // go first.
    ASSERT_TRUE(QFile::remove(prefs));
    ASSERT_EQ(mkfifo(QFile::encodeName(prefs).constData(), 0600), 0);
    for (const QStringList& args : {QStringList{"keys", "list"}, {"keys", "add", linkB}}) {
        const CliRun run = runCli(args);
        EXPECT_EQ(run.exitCode, 1) << args.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains(QLatin1String("not a regular file"))) << run.err.toStdString();
    }
    // stat looks at the path without opening it, so the check itself cannot block. Had the tool
    // written a new file over the path, it would be a regular file now.
    struct stat status {};
    ASSERT_EQ(stat(QFile::encodeName(prefs).constData(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

TEST(KeyCommands, AnExceptionEndsTheCommandWithAMessage) {
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    Preferences preferences;
    CliContext context{outStream, errStream, [] { return QByteArray(); }, {}, preferences};
    const CliCommand throwing{
        QStringLiteral("boom"), {}, [](QStringList, CliContext*) -> QCoro::Task<int> {
            throw std::bad_alloc();
            // Never reached, but needed: co_return makes the lambda a coroutine, so the exception
            // is raised inside the task and not while the task is being created.
            co_return 0;
        }};
    // The guard turns the exception into exit code 1 and one line that names the command.
    EXPECT_EQ(QCoro::waitFor(runGuarded(throwing, {}, &context)), 1);
    EXPECT_EQ(err.count(QLatin1Char('\n')), 1);
    EXPECT_TRUE(err.contains(QLatin1String("boom"))) << err.toStdString();
}
