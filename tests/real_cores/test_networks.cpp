/*
 * Builds two linked network namespaces by running the ip tool as root and tears them down again.
 * make() first clears what dead runs left, then adds both namespaces, noting each in _made once it
 * exists, and works through a list of link, address and route commands. It stops at the first
 * failure with a reason and leaves the clean-up to the destructor, which deletes what _made holds.
 */
#include "test_networks.h"

#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include "support/fake_cores.h"

namespace {

struct Ran {
    // Starts as true so that a command that could not be started counts as failed on the early
    // return.
    bool failed = true;
    QByteArray out;
    QByteArray err;
};

Ran runCommand(const QStringList& command, int ms) {
    QProcess process;
    process.start(command.first(), command.mid(1));
    Ran ran;
    if (!process.waitForStarted()) {
        ran.err = process.errorString().toUtf8();
        return ran;
    }
    process.closeWriteChannel();
    // On a timeout the command is killed, which makes its exit status a crash: the result is
    // failed, yet carries what was printed until then.
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, ms)) {
        process.kill();
        process.waitForFinished();
    }
    ran.out = process.readAllStandardOutput();
    ran.err = process.readAllStandardError().trimmed();
    ran.failed = process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0;
    return ran;
}

// Ends what still runs in a namespace of ours: nothing of anyone else's can be in it.
void endProcessesIn(const QString& name) {
    const QByteArray pids =
        runCommand({QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("pids"), name},
                   10000)
            .out;
    for (const QByteArray& pid : pids.split('\n')) {
        if (!pid.trimmed().isEmpty()) {
            ::kill(pid.trimmed().toInt(), SIGKILL);
        }
    }
}

void deleteNamespace(const QString& name) {
    // Deleting a namespace takes away its name only; a process still inside would keep it and its
    // devices alive.
    endProcessesIn(name);
    runCommand({QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("del"), name}, 10000);
}

// removeLeftovers() spells this prefix out again in its pattern, so the two have to change
// together.
const QString prefix = QStringLiteral("talvo-");

}  // namespace

TestNetworks::~TestNetworks() {
    remove();
}

void TestNetworks::removeLeftovers() {
    // The first group is the id of the process that made the namespace: talvo-4321-1-client gives
    // 4321. Names of another form are left alone.
    static const QRegularExpression ours(QStringLiteral("^talvo-(\\d+)-\\d+-(client|hosts)$"));
    const QStringList names = QDir(QStringLiteral("/run/netns")).entryList(QDir::Files);
    for (const QString& name : names) {
        const QRegularExpressionMatch match = ours.match(name);
        // A run that was killed may linger a while as a zombie: that one is over too.
        if (match.hasMatch() && !FakeCores::isRunning(match.captured(1).toLongLong())) {
            deleteNamespace(name);
        }
    }
}

QString TestNetworks::make() {
    if (geteuid() != 0) {
        return QStringLiteral("needs root for its network namespaces");
    }
    removeLeftovers();
    // Counts over the whole process, so a second object gets talvo-4321-2- where the first had
    // talvo-4321-1-.
    static int made = 0;
    const QString stem = prefix + QStringLiteral("%1-%2-").arg(getpid()).arg(++made);
    _client = stem + QStringLiteral("client");
    _hosts = stem + QStringLiteral("hosts");
    for (const QString& name : {_client, _hosts}) {
        const Ran added = runCommand(
            {QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("add"), name}, 10000);
        if (added.failed) {
            return QStringLiteral("network namespaces are unavailable here: ") +
                   QString::fromUtf8(added.err);
        }
        _made << name;
    }
    const auto in = [](const QString& name, const QString& args) {
        return QStringList{QStringLiteral("ip"), QStringLiteral("-n"), name} +
               args.split(QLatin1Char(' '));
    };
    const QList<QStringList> steps{
        {QStringLiteral("ip"), QStringLiteral("link"), QStringLiteral("add"),
         QStringLiteral("talvo0"), QStringLiteral("netns"), _client, QStringLiteral("type"),
         QStringLiteral("veth"), QStringLiteral("peer"), QStringLiteral("name"),
         QStringLiteral("talvo0"), QStringLiteral("netns"), _hosts},
        in(_client, QStringLiteral("link set lo up")),
        in(_hosts, QStringLiteral("link set lo up")),
        in(_client, QStringLiteral("addr add %1/24 dev talvo0").arg(clientV4)),
        in(_client, QStringLiteral("addr add %1/64 dev talvo0 nodad").arg(clientV6)),
        in(_hosts, QStringLiteral("addr add 10.200.0.1/24 dev talvo0")),
        in(_hosts, QStringLiteral("addr add fd00:7a1::1/64 dev talvo0 nodad")),
        in(_hosts, QStringLiteral("addr add %1/32 dev lo").arg(serversV4)),
        in(_hosts, QStringLiteral("addr add %1/32 dev lo").arg(directV4)),
        in(_hosts, QStringLiteral("addr add %1/128 dev lo").arg(directV6)),
        in(_client, QStringLiteral("link set talvo0 up")),
        in(_hosts, QStringLiteral("link set talvo0 up")),
        in(_client, QStringLiteral("route add default via 10.200.0.1")),
        in(_client, QStringLiteral("-6 route add default via fd00:7a1::1")),
    };
    for (const QStringList& step : steps) {
        if (const Ran ran = runCommand(step, 10000); ran.failed) {
            return QStringLiteral("cannot set up the test's networks (%1): %2")
                .arg(step.join(QLatin1Char(' ')), QString::fromUtf8(ran.err));
        }
    }
    return {};
}

void TestNetworks::remove() {
    // Names leave the list as they are deleted, last made first, so a second call finds nothing to
    // do.
    while (!_made.isEmpty()) {
        deleteNamespace(_made.takeLast());
    }
}

QByteArray TestNetworks::run(const QStringList& command, bool* failed, int ms) {
    const Ran ran = runCommand(command, ms);
    if (failed != nullptr) {
        *failed = ran.failed;
    }
    return ran.out;
}

QByteArray TestNetworks::ipInClient(const QStringList& args, bool* failed) const {
    return run(QStringList{QStringLiteral("ip"), QStringLiteral("-n"), _client} + args, failed);
}
