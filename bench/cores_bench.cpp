// The client's connection on the real cores beside a bare Xray client configured by hand with
// one VLESS + REALITY outbound to the same server, measured in one run against real servers on
// 127.0.0.1 (tests/fakes/reality_server.h):
//   cores_bench [--quick]
// - connect to first byte: `talvovpn-cli connect --mode proxy` from its start until the first
//   byte of a request sent through the desktop's proxy once the client says "connect", and the
//   same without the client's settle after the cores start (the settle measured in the run: from
//   the moment the desktop proxy is set until the "connect" event); beside it, the first byte
//   the proxy could carry (requests tried from the moment the proxy is set) and a bare Xray's
//   start until its first byte;
// - idle cost: the CPU time of talvovpn-cli and its Xray together, and of a bare Xray started
//   at the same time, over the same 60 s while connected (10 s with --quick), and their
//   resident memory;
// - throughput: 200 MB downloads (50 MB with --quick) through the client's proxy, the bare
//   Xray's and straight from the echo, taken in turn, for TCP with Vision and for XHTTP;
// - the round-trip time of a small request through each, in turn.
// Prints every sample, then the medians and the ratios to the bare Xray.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "fakes/reality_server.h"
#include "window_process.h"

namespace {

using Clock = std::chrono::steady_clock;
using WindowProcess::median;
using WindowProcess::residentMiB;

double msSince(Clock::time_point start, Clock::time_point end = Clock::now()) {
    return std::chrono::duration<double, std::milli>(end - start).count();
}

int freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Every server hands all it carries to its echo, so the address asked for is never reached.
const QByteArray anywhere = "http://127.0.0.1:9";

// One small request through the HTTP proxy on `port`: the time from the connect until its
// answer's first byte, or none when the proxy is not there yet or the answer is not the echo's.
std::optional<double> firstByteThrough(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return std::nullopt;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval limit{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    const Clock::time_point start = Clock::now();
    std::optional<double> firstByte;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const QByteArray request =
            "GET " + anywhere + "/who HTTP/1.1\r\nHost: 127.0.0.1:9\r\nConnection: close\r\n\r\n";
        if (::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) ==
            request.size()) {
            QByteArray answer;
            char buffer[4096];
            ssize_t got;
            while ((got = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
                if (answer.isEmpty()) {
                    firstByte = msSince(start);
                }
                answer.append(buffer, got);
            }
            if (!answer.startsWith("HTTP/1.1 200")) {
                firstByte.reset();
            }
        }
    }
    ::close(fd);
    return firstByte;
}

// The time from `start` until a request through the proxy on `port` is first answered, tried
// every millisecond; none when it was not within `limitMs`.
std::optional<double> msUntilCarried(int port, Clock::time_point start, double limitMs) {
    while (msSince(start) < limitMs) {
        if (firstByteThrough(port)) {
            return msSince(start);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return std::nullopt;
}

double cpuSeconds(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QList<QByteArray> fields = stat.readAll().split(')').last().trimmed().split(' ');
    // utime and stime, the 14th and 15th fields of the whole line.
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) /
           double(sysconf(_SC_CLK_TCK));
}

// The processes `pid` started (talvovpn-cli's cores).
QList<qint64> childrenOf(qint64 pid) {
    QList<qint64> children;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(task + QStringLiteral("/children")));
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray& child : file.readAll().simplified().split(' ')) {
                if (!child.isEmpty()) {
                    children << child.toLongLong();
                }
            }
        }
    }
    return children;
}

struct Download {
    bool ok = false;
    double seconds = 0;
    double bytes = 0;
};

// `url` fetched by curl, through the HTTP proxy on `proxyPort` (0: straight), to /dev/null.
Download curl(const QString& url, int proxyPort) {
    QStringList args{"-s", "-o", "/dev/null", "-w", "%{http_code} %{size_download} %{time_total}"};
    args << (proxyPort ? QStringList{"-x", QStringLiteral("http://127.0.0.1:%1").arg(proxyPort)}
                       : QStringList{"--noproxy", "*"});
    args << url;
    QProcess process;
    process.start(QStringLiteral("curl"), args);
    process.waitForFinished(120000);
    const QList<QByteArray> out = process.readAllStandardOutput().split(' ');
    Download download;
    download.ok = out.value(0) == "200";
    download.bytes = out.value(1).toDouble();
    download.seconds = out.value(2).toDouble();
    return download;
}

class Bench {
public:
    explicit Bench(bool quick) : _quick(quick) {}

    int run();

private:
    struct Connection {
        std::unique_ptr<QProcess> cli;
        int proxyPort = 0;
        double connectedMs = 0;
        double proxySetMs = 0;
        double firstByteAfterConnectMs = 0;
        std::optional<double> firstPossibleMs;
    };

    QString setUp();
    QString storeKey(const RealityServer& server);
    QProcessEnvironment clientEnvironment() const;
    std::optional<Connection> connect(const QString& keyId);
    void disconnect(Connection& connection);
    std::unique_ptr<QProcess> startBareXray(const RealityServer& server, int port);
    bool firstBytes(const QString& keyId, const RealityServer& server);
    bool idle(const QString& keyId, const RealityServer& server);
    bool throughput(const QString& label, const QString& keyId, const RealityServer& server);

    bool _quick;
    QTemporaryDir _work;
    QString _cli;
    QString _deployment;
    std::vector<std::unique_ptr<RealityServer>> _servers;
};

QString Bench::setUp() {
    if (const QString why = RealityServer::unavailable(); !why.isEmpty()) {
        return why;
    }
    _cli = QStringLiteral(TALVO_BIN_DIR "/talvovpn-cli");
    QDir::setCurrent(_work.path());
    RealityServer::installCores();
    QFile::copy(QStringLiteral(TALVO_BIN_DIR "/lib_win/libtalvovpn.so"),
                QStringLiteral("lib_win/libtalvovpn.so"));
    for (const auto& [name, transport] :
         {std::pair{QStringLiteral("Finland 1"), RealityServer::Transport::tcpVision},
          std::pair{QStringLiteral("Germany 2"), RealityServer::Transport::xhttp}}) {
        RealityServer::Options options;
        options.name = name;
        options.transport = transport;
        _servers.push_back(std::make_unique<RealityServer>(options));
        if (const QString why = _servers.back()->start(); !why.isEmpty()) {
            return why;
        }
    }
    // The client's own check and Xray's probes through the servers both end at an echo.
    _deployment = _work.filePath(QStringLiteral("deployment.json"));
    QFile deployment(_deployment);
    if (!deployment.open(QIODevice::WriteOnly) ||
        deployment.write(
            QJsonDocument(QJsonObject{{"connectivityCheckUrl",
                                       QStringLiteral("http://127.0.0.1:%1/generate_204")
                                           .arg(_servers.front()->echoPort())}})
                .toJson()) < 0) {
        return QStringLiteral("cannot write the deployment settings");
    }
    return {};
}

QProcessEnvironment Bench::clientEnvironment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), _work.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), _work.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), _work.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("TALVOVPN_DEPLOYMENT"), _deployment);
    // The helper library sets a scratch GNOME proxy in a key file of this home.
    env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
    env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
    return env;
}

QString Bench::storeKey(const RealityServer& server) {
    QProcess add;
    add.setProcessEnvironment(clientEnvironment());
    add.start(_cli, {"keys", "add", "-", "--title", server.name()});
    add.write(server.link().toUtf8());
    add.closeWriteChannel();
    add.waitForFinished(30000);
    return QString::fromUtf8(add.readAllStandardOutput()).trimmed();
}

// The desktop's HTTP proxy port as the helper library wrote it, 0 while it points nowhere.
int desktopProxyPort(const QString& keyFile) {
    QFile file(keyFile);
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QString text = QString::fromUtf8(file.readAll());
    if (!text.contains(QStringLiteral("mode='manual'"))) {
        return 0;
    }
    const QRegularExpressionMatch http =
        QRegularExpression(QStringLiteral("system/proxy/http\\][^\\[]*port=(\\d+)")).match(text);
    return http.hasMatch() ? http.captured(1).toInt() : 0;
}

std::optional<Bench::Connection> Bench::connect(const QString& keyId) {
    Connection connection;
    const QString keyFile = _work.filePath(QStringLiteral("config/glib-2.0/settings/keyfile"));
    QFile::remove(keyFile);
    std::atomic<bool> stop = false;
    std::atomic<int> proxyPort = 0;
    std::atomic<double> proxySetMs = 0;
    std::atomic<double> firstPossibleMs = 0;
    const Clock::time_point start = Clock::now();
    // Watches for the desktop proxy from the start, then tries requests through it until one is
    // answered: when the proxy could carry its first byte.
    std::thread watcher([&] {
        while (!stop) {
            if (const int port = desktopProxyPort(keyFile); port) {
                proxySetMs = msSince(start);
                proxyPort = port;
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        while (!stop) {
            if (firstByteThrough(proxyPort)) {
                firstPossibleMs = msSince(start);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    connection.cli = std::make_unique<QProcess>();
    connection.cli->setProcessEnvironment(clientEnvironment());
    connection.cli->start(_cli, {"connect", keyId, "--mode", "proxy"});
    bool connected = false;
    while (!connected && connection.cli->waitForReadyRead(30000)) {
        while (connection.cli->canReadLine()) {
            const QJsonObject event = QJsonDocument::fromJson(connection.cli->readLine()).object();
            if (event.value(QStringLiteral("event")) == QStringLiteral("state") &&
                event.value(QStringLiteral("state")) == QStringLiteral("connect")) {
                connection.connectedMs = msSince(start);
                connected = true;
                break;
            }
        }
    }
    if (connected && proxyPort) {
        const std::optional<double> firstByte = firstByteThrough(proxyPort);
        connection.firstByteAfterConnectMs = firstByte ? msSince(start) : 0;
    }
    const QDeadlineTimer deadline(10000);
    while (firstPossibleMs == 0 && !deadline.hasExpired() && connected) {
        QThread::msleep(5);
    }
    stop = true;
    watcher.join();
    if (!connected || connection.firstByteAfterConnectMs == 0 || firstPossibleMs == 0) {
        std::fprintf(stderr, "cores_bench: the connection did not carry a request: %s\n",
                     connection.cli->readAllStandardError().constData());
        return std::nullopt;
    }
    connection.proxyPort = proxyPort;
    connection.proxySetMs = proxySetMs;
    connection.firstPossibleMs = firstPossibleMs;
    return connection;
}

void Bench::disconnect(Connection& connection) {
    connection.cli->write("quit\n");
    connection.cli->closeWriteChannel();
    if (!connection.cli->waitForFinished(15000)) {
        connection.cli->kill();
        connection.cli->waitForFinished();
    }
}

std::unique_ptr<QProcess> Bench::startBareXray(const RealityServer& server, int port) {
    const QUrl link(server.link());
    const QUrlQuery query(link);
    const bool tcp = query.queryItemValue(QStringLiteral("type")) == QStringLiteral("tcp");
    QJsonObject user{{"id", link.userName()}, {"encryption", "none"}};
    if (tcp) {
        user.insert(QStringLiteral("flow"), query.queryItemValue(QStringLiteral("flow")));
    }
    QJsonObject stream{
        {"network", tcp ? "tcp" : "xhttp"},
        {"security", "reality"},
        {"realitySettings", QJsonObject{{"fingerprint", query.queryItemValue(QStringLiteral("fp"))},
                                        {"serverName", query.queryItemValue(QStringLiteral("sni"))},
                                        {"publicKey", query.queryItemValue(QStringLiteral("pbk"))},
                                        {"shortId", query.queryItemValue(QStringLiteral("sid"))}}}};
    if (!tcp) {
        stream.insert(
            QStringLiteral("xhttpSettings"),
            QJsonObject{{"path", query.queryItemValue(QStringLiteral("path"), QUrl::FullyDecoded)},
                        {"mode", query.queryItemValue(QStringLiteral("mode"))}});
    }
    const QJsonObject config{
        {"log", QJsonObject{{"loglevel", "warning"}}},
        {"inbounds", QJsonArray{QJsonObject{{"listen", "127.0.0.1"},
                                            {"port", port},
                                            {"protocol", "http"},
                                            {"settings", QJsonObject{}}}}},
        {"outbounds",
         QJsonArray{QJsonObject{
             {"protocol", "vless"},
             {"settings",
              QJsonObject{{"vnext", QJsonArray{QJsonObject{{"address", link.host()},
                                                           {"port", link.port()},
                                                           {"users", QJsonArray{user}}}}}}},
             {"streamSettings", stream}}}}};
    const QString path = _work.filePath(QStringLiteral("bare-%1.json").arg(port));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(QJsonDocument(config).toJson());
    file.close();
    auto xray = std::make_unique<QProcess>();
    xray->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    xray->setStandardOutputFile(QProcess::nullDevice());
    xray->start(RealityServer::coresFolder() + QStringLiteral("/xray"), {"run", "-c", path});
    xray->waitForStarted();
    return xray;
}

bool Bench::firstBytes(const QString& keyId, const RealityServer& server) {
    const int connects = _quick ? 3 : 7;
    std::vector<double> connected, withSettle, settle, withoutSettle, possible, bare;
    std::printf("connect to first byte (%d connects, in turn with a bare Xray's start)\n",
                connects);
    for (int i = 0; i < connects; ++i) {
        std::optional<Connection> connection = connect(keyId);
        if (!connection) {
            return false;
        }
        disconnect(*connection);
        connected.push_back(connection->connectedMs);
        withSettle.push_back(connection->firstByteAfterConnectMs);
        const double measuredSettle = connection->connectedMs - connection->proxySetMs;
        settle.push_back(measuredSettle);
        withoutSettle.push_back(connection->firstByteAfterConnectMs - measuredSettle);
        possible.push_back(*connection->firstPossibleMs);

        const int port = freePort();
        const Clock::time_point start = Clock::now();
        std::unique_ptr<QProcess> xray = startBareXray(server, port);
        const std::optional<double> bareFirst = msUntilCarried(port, start, 10000);
        xray->kill();
        xray->waitForFinished();
        bare.push_back(bareFirst.value_or(0));
        std::printf(
            "  client: connect %.1f ms, first byte %.1f ms, settle %.1f ms, without it %.1f ms, "
            "first byte possible %.1f ms; bare xray: first byte %.1f ms\n",
            connection->connectedMs, connection->firstByteAfterConnectMs, measuredSettle,
            withoutSettle.back(), possible.back(), bare.back());
    }
    std::printf(
        "  medians: first byte with the settle %.1f ms, without it %.1f ms (settle measured "
        "%.1f ms; \"connect\" after %.1f ms); the proxy first carried a byte after %.1f ms; a "
        "bare xray %.1f ms\n\n",
        median(withSettle), median(withoutSettle), median(settle), median(connected),
        median(possible), median(bare));
    return true;
}

bool Bench::idle(const QString& keyId, const RealityServer& server) {
    const double seconds = _quick ? 10 : 60;
    // Each carries one request before it idles: the client's connect sends one too.
    const int barePort = freePort();
    std::unique_ptr<QProcess> bare = startBareXray(server, barePort);
    std::optional<Connection> connection = connect(keyId);
    if (!connection || !msUntilCarried(barePort, Clock::now(), 10000)) {
        return false;
    }
    // The start (cores, the first readings and pin) is over after the first 10-second poll.
    // Events keep coming after every poll; they are read so the pipe never fills.
    const QDeadlineTimer settled(11000);
    while (!settled.hasExpired()) {
        connection->cli->waitForReadyRead(200);
        connection->cli->readAll();
    }
    // The client is talvovpn-cli with what it started: its xray and the helper library's guard.
    const qint64 cliPid = connection->cli->processId();
    const QList<qint64> client = QList<qint64>{cliPid} + childrenOf(cliPid);
    QHash<qint64, double> startCpu;
    for (const qint64 pid : client) {
        startCpu.insert(pid, cpuSeconds(pid));
    }
    const double bareStart = cpuSeconds(bare->processId());
    const Clock::time_point start = Clock::now();
    const QDeadlineTimer window(qint64(seconds * 1000));
    while (!window.hasExpired()) {
        connection->cli->waitForReadyRead(200);
        connection->cli->readAll();
    }
    const double wall = msSince(start) / 1000;
    const double bareUsed = cpuSeconds(bare->processId()) - bareStart;
    QStringList parts;
    double clientUsed = 0;
    double clientMiB = 0;
    for (const qint64 pid : client) {
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        comm.open(QIODevice::ReadOnly);
        const double used = cpuSeconds(pid) - startCpu.value(pid);
        const double mib = residentMiB(pid);
        clientUsed += used;
        clientMiB += mib;
        parts << QStringLiteral("%1 %2 MiB, %3 ms of CPU")
                     .arg(QString::fromUtf8(comm.readAll().trimmed()))
                     .arg(mib, 0, 'f', 1)
                     .arg(1000 * used, 0, 'f', 0);
    }
    const double bareMiB = residentMiB(bare->processId());
    disconnect(*connection);
    bare->kill();
    bare->waitForFinished();
    std::printf(
        "idle while connected, %.1f s: talvovpn-cli with the processes it started %.0f ms of CPU "
        "(%.3f %% of one core) vs a bare xray %.0f ms (%.3f %%), counted in %.0f ms ticks; "
        "resident %.1f MiB vs %.1f MiB (%.2fx)\n  %s\n\n",
        wall, clientUsed * 1000, 100 * clientUsed / wall, bareUsed * 1000, 100 * bareUsed / wall,
        1000.0 / double(sysconf(_SC_CLK_TCK)), clientMiB, bareMiB, clientMiB / bareMiB,
        qPrintable(parts.join(QStringLiteral(", "))));
    if (client.size() < 2) {
        std::fprintf(stderr, "cores_bench: talvovpn-cli started no core\n");
        return false;
    }
    return true;
}

bool Bench::throughput(const QString& label, const QString& keyId, const RealityServer& server) {
    const int runs = _quick ? 3 : 5;
    const qint64 bytes = _quick ? 50'000'000 : 200'000'000;
    const int requests = _quick ? 15 : 41;
    const int barePort = freePort();
    std::unique_ptr<QProcess> bare = startBareXray(server, barePort);
    std::optional<Connection> connection = connect(keyId);
    if (!connection || !msUntilCarried(barePort, Clock::now(), 10000)) {
        return false;
    }
    const QString direct = QStringLiteral("http://127.0.0.1:%1").arg(server.echoPort());
    const QString big = QStringLiteral("/bytes/%1").arg(bytes);
    // The order in which the three take their turns: client, bare xray, straight to the echo.
    const int ports[] = {connection->proxyPort, barePort, 0};
    std::vector<double> speed[3], rtt[3];
    std::printf(
        "%s: %lld MB downloads, %d in turn through each (MB/s: client, bare xray, "
        "direct)\n",
        qPrintable(label), bytes / 1'000'000, runs);
    for (int i = 0; i < runs; ++i) {
        std::printf("  ");
        for (int who = 0; who < 3; ++who) {
            const Download got =
                curl((ports[who] ? QString::fromLatin1(anywhere) : direct) + big, ports[who]);
            if (!got.ok || got.bytes != double(bytes)) {
                std::fprintf(stderr, "cores_bench: a download failed\n");
                return false;
            }
            speed[who].push_back(got.bytes / 1e6 / got.seconds);
            std::printf("%8.1f", speed[who].back());
        }
        std::printf("\n");
    }
    for (int i = 0; i < requests; ++i) {
        for (int who = 0; who < 3; ++who) {
            const Download got =
                curl((ports[who] ? QString::fromLatin1(anywhere) : direct) + QStringLiteral("/who"),
                     ports[who]);
            if (!got.ok) {
                std::fprintf(stderr, "cores_bench: a small request failed\n");
                return false;
            }
            rtt[who].push_back(got.seconds * 1000);
        }
    }
    disconnect(*connection);
    bare->kill();
    bare->waitForFinished();
    const double client = median(speed[0]), floor = median(speed[1]);
    std::printf(
        "  medians: client %.1f MB/s vs bare xray %.1f MB/s = %.2fx (target 0.9x: %s); "
        "direct %.1f MB/s\n",
        client, floor, client / floor, client / floor >= 0.9 ? "met" : "MISSED", median(speed[2]));
    const double directRtt = median(rtt[2]);
    std::printf(
        "  small request, median of %d in turn: client %.2f ms, bare xray %.2f ms, "
        "direct %.2f ms: the client adds %.2f ms, a bare xray %.2f ms (%.2fx)\n\n",
        requests, median(rtt[0]), median(rtt[1]), directRtt, median(rtt[0]) - directRtt,
        median(rtt[1]) - directRtt, (median(rtt[0]) - directRtt) / (median(rtt[1]) - directRtt));
    return true;
}

int Bench::run() {
    if (const QString why = setUp(); !why.isEmpty()) {
        std::fprintf(stderr, "cores_bench: %s\n", qPrintable(why));
        return 1;
    }
    const RealityServer& vision = *_servers[0];
    const RealityServer& xhttp = *_servers[1];
    const QString visionKey = storeKey(vision);
    const QString xhttpKey = storeKey(xhttp);
    if (visionKey.isEmpty() || xhttpKey.isEmpty()) {
        std::fprintf(stderr, "cores_bench: the keys were not stored\n");
        return 1;
    }
    std::printf("xray %s; TCP with Vision unless said\n\n",
                qPrintable(RealityServer::coresFolder()));
    const bool ok = firstBytes(visionKey, vision) && idle(visionKey, vision) &&
                    throughput(QStringLiteral("TCP with Vision"), visionKey, vision) &&
                    throughput(QStringLiteral("XHTTP"), xhttpKey, xhttp);
    QFile load(QStringLiteral("/proc/loadavg"));
    load.open(QIODevice::ReadOnly);
    std::printf("load average at the end: %s\n", load.readAll().trimmed().constData());
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const bool quick = app.arguments().contains(QStringLiteral("--quick"));
    return Bench(quick).run();
}
