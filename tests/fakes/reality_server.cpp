/*
 * Runs a throwaway Xray server out of two child processes: a Python peer that plays the TLS target
 * and the echo, and xray itself. start() keeps a fixed order because each step feeds the next: the
 * peer reports its ports, keys and ids are made, they go into server.json, and xray is launched on
 * that. link() builds the client's address from the same stored fields, so it is complete only
 * once start() has got that far. The configuration and both logs share one temporary folder, from
 * which log() and serverNamesSeen() read.
 */
#include "fakes/reality_server.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUuid>

#include "fakes/test_tls.h"

namespace {

// Port 0 makes the system pick an unused port. The probe closes when it goes out of scope, which
// leaves the number for xray to bind.
int freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A short write counts as a failure, so start() gives up instead of handing a child process a
// truncated file.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool accepts(int port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    return socket.waitForConnected(200);
}

QString hex(int bytes) {
    QString out;
    for (int i = 0; i < bytes; ++i) {
        // Width 2 with a '0' fill keeps the leading zero (10 becomes "0a"), so the result has
        // exactly two digits per byte.
        out += QStringLiteral("%1").arg(QRandomGenerator::global()->bounded(256), 2, 16,
                                        QLatin1Char('0'));
    }
    return out;
}

// "xray x25519" prints the private key and the public one ("Password" in newer releases).
bool makeKeys(QString* privateKey, QString* publicKey) {
    QProcess x25519;
    x25519.start(RealityServer::coresFolder() + QStringLiteral("/xray"), {"x25519"});
    // Also false when the program could not be started, not only after 30 seconds.
    if (!x25519.waitForFinished(30000)) {
        return false;
    }
    const QString out = QString::fromUtf8(x25519.readAllStandardOutput());
    const QRegularExpressionMatch priv =
        QRegularExpression(QStringLiteral("Private ?[Kk]ey: *(\\S+)")).match(out);
    // "Password[^:]*" lets more words stand before the colon: "Password (PublicKey): abc" gives
    // "abc", as "Public key: abc" does.
    const QRegularExpressionMatch pub =
        QRegularExpression(QStringLiteral("(?:Public ?[Kk]ey|Password[^:]*): *(\\S+)")).match(out);
    // The outputs are written only when both keys were found; on failure the caller's strings stay
    // as they were.
    if (!priv.hasMatch() || !pub.hasMatch()) {
        return false;
    }
    *privateKey = priv.captured(1);
    *publicKey = pub.captured(1);
    return true;
}

}  // namespace

RealityServer::RealityServer(Options options) : _options(std::move(options)) {}

// Xray goes first, then the peer sees the end of its standard input and has three seconds to leave
// before it is killed. Both have ended before the members are destroyed, so the temporary folder
// goes last.
RealityServer::~RealityServer() {
    stop();
    if (_peer.state() != QProcess::NotRunning) {
        _peer.closeWriteChannel();
        if (!_peer.waitForFinished(3000)) {
            _peer.kill();
            _peer.waitForFinished();
        }
    }
}

// Both programs must be there, or the answer is empty. The canonical path is absolute, so it stays
// valid if the current directory changes later.
QString RealityServer::coresFolder() {
    const QString folder = QStringLiteral(TALVO_REAL_CORES_DIR);
    return QFileInfo::exists(folder + QStringLiteral("/xray")) &&
                   QFileInfo::exists(folder + QStringLiteral("/sing-box"))
               ? QFileInfo(folder).canonicalFilePath()
               : QString();
}

QString RealityServer::unavailable() {
    return coresFolder().isEmpty()
               ? QStringLiteral("the real cores are not built (scripts/cores builds them)")
               : QString();
}

// lib_win is resolved against the current directory, so the caller must already be in the case's
// own folder.
void RealityServer::installCores() {
    const QString libWin = QDir::current().filePath(QStringLiteral("lib_win"));
    QDir().mkpath(libWin);
    for (const QString& core : {QStringLiteral("xray"), QStringLiteral("sing-box")}) {
        // QFile::copy() does not overwrite: without this an older copy would stay in place.
        QFile::remove(libWin + QLatin1Char('/') + core);
        QFile::copy(coresFolder() + QLatin1Char('/') + core, libWin + QLatin1Char('/') + core);
    }
}

// An early return leaves whatever has already started running; the destructor ends it.
QString RealityServer::start() {
    if (const QString why = unavailable(); !why.isEmpty()) {
        return why;
    }
    const QString cert = _dir.filePath(QStringLiteral("cert.pem"));
    const QString key = _dir.filePath(QStringLiteral("key.pem"));
    if (!writeFile(cert, TestTls::certificate().toPem()) ||
        !writeFile(key, TestTls::privateKey().toPem())) {
        return QStringLiteral("cannot write the target's certificate");
    }
    // Only the error channel is passed through: standard output is kept for the line with the
    // ports.
    _peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QStringList peer =
        _options.launcher +
        QStringList{QStringLiteral("python3"),
                    QStringLiteral(TALVO_SOURCE_DIR "/tests/fakes/reality_peer.py"),
                    "--name",
                    _options.name,
                    "--cert",
                    cert,
                    "--key",
                    key,
                    "--sni-log",
                    _dir.filePath(QStringLiteral("sni.log")),
                    "--check-delay-ms",
                    QString::number(_options.checkDelayMs)};
    // The first word is the program, the rest its arguments: python3 with no launcher, "ip" with
    // "ip netns exec NAME".
    _peer.start(peer.first(), peer.mid(1));
    if (!_peer.waitForStarted() || !_peer.waitForReadyRead(15000)) {
        return QStringLiteral("the REALITY target and echo did not start");
    }
    // The peer's first line is a JSON object with its ports, such as {"echo": 40001, "target":
    // 40002}; its arrival also shows that the peer is up.
    const QJsonObject ports = QJsonDocument::fromJson(_peer.readLine()).object();
    _echoPort = ports.value(QStringLiteral("echo")).toInt();
    const int targetPort = ports.value(QStringLiteral("target")).toInt();

    QString privateKey;
    if (!makeKeys(&privateKey, &_publicKey)) {
        return QStringLiteral("xray x25519 gave no keys");
    }
    // Only the public key is replaced, and the configuration below still gets the first private
    // key. The server itself is sound, but the link's pbk does not belong to it.
    if (_options.wrongKeyInLink) {
        QString otherPrivate;
        makeKeys(&otherPrivate, &_publicKey);
    }
    _uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    _shortId = hex(4);
    _port = freePort();

    const bool tcp = _options.transport == Transport::tcpVision;
    QJsonObject client{{"id", _uuid}};
    // The flow has to agree with the one link() writes for the same transport.
    if (tcp) {
        client.insert(QStringLiteral("flow"), QStringLiteral("xtls-rprx-vision"));
    }
    // serverNames, privateKey and shortIds have their counterparts in link() as sni, pbk and sid,
    // so a change on one side needs the same change on the other.
    QJsonObject stream{
        {"network", tcp ? "tcp" : "xhttp"},
        {"security", "reality"},
        {"realitySettings", QJsonObject{{"show", false},
                                        {"target", QStringLiteral("127.0.0.1:%1").arg(targetPort)},
                                        {"xver", 0},
                                        {"serverNames", QJsonArray{_options.sni}},
                                        {"privateKey", privateKey},
                                        {"shortIds", QJsonArray{_shortId}}}}};
    if (!tcp) {
        stream.insert(QStringLiteral("xhttpSettings"),
                      QJsonObject{{"path", "/talvo"}, {"mode", "auto"}});
    }
    const QJsonObject config{
        {"log", QJsonObject{{"loglevel", "info"}}},
        {"inbounds",
         QJsonArray{QJsonObject{
             {"listen", _options.host},
             {"port", _port},
             {"protocol", "vless"},
             {"settings", QJsonObject{{"clients", QJsonArray{client}}, {"decryption", "none"}}},
             {"streamSettings", stream}}}},
        // Whatever a client asks for goes to this server's own echo.
        {"outbounds",
         QJsonArray{QJsonObject{
             {"protocol", "freedom"},
             {"settings",
              QJsonObject{{"redirect", QStringLiteral("127.0.0.1:%1").arg(_echoPort)}}}}}}};
    const QString configPath = _dir.filePath(QStringLiteral("server.json"));
    if (!writeFile(configPath, QJsonDocument(config).toJson())) {
        return QStringLiteral("cannot write the server's configuration");
    }
    _xray.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // log() reads this file, and with a launcher the wait below depends on it too.
    _xray.setStandardOutputFile(_dir.filePath(QStringLiteral("xray.log")));
    const QStringList xray =
        _options.launcher +
        QStringList{coresFolder() + QStringLiteral("/xray"), "run", "-c", configPath};
    _xray.start(xray.first(), xray.mid(1));
    if (!_xray.waitForStarted()) {
        return QStringLiteral("the Xray server did not start");
    }
    // Out of this process's reach, the server is taken at its word: it says "started" once its
    // inbound listens.
    const auto serves = [this] {
        return _options.launcher.isEmpty() ? accepts(_port)
                                           : log().contains(QStringLiteral(" started"));
    };
    const QDeadlineTimer deadline(10000);
    while (!serves()) {
        // An xray that exits at once, for example over its configuration, ends the wait without
        // using up the ten seconds.
        if (deadline.hasExpired() || _xray.state() == QProcess::NotRunning) {
            return QStringLiteral("the Xray server does not listen");
        }
        QThread::msleep(20);
    }
    return {};
}

// Waits for the process to be gone, so its port no longer answers on return. Does nothing before
// start() or on a second call.
void RealityServer::stop() {
    if (_xray.state() != QProcess::NotRunning) {
        _xray.kill();
        _xray.waitForFinished();
    }
}

QString RealityServer::link() const {
    const bool tcp = _options.transport == Transport::tcpVision;
    QString query = QStringLiteral("type=%1&security=reality&pbk=%2&sni=%3&sid=%4&fp=chrome")
                        .arg(tcp ? QStringLiteral("tcp") : QStringLiteral("xhttp"), _publicKey,
                             _options.sni, _shortId);
    // Added after arg() has run, because the "%2" in "%2Ftalvo" would be taken for a place marker.
    // The last arg() below inserts the query and the title in one pass for the same reason.
    query +=
        tcp ? QStringLiteral("&flow=xtls-rprx-vision") : QStringLiteral("&path=%2Ftalvo&mode=auto");
    // The title as it is: the client takes it raw, escapes and all.
    return QStringLiteral("vless://%1@%2:%3?%4#%5")
        .arg(_uuid, _options.host)
        .arg(_port)
        .arg(query, _options.name);
}

// Gives the last 4000 bytes at most, and an empty string while there is no file.
QString RealityServer::log() const {
    QFile file(_dir.filePath(QStringLiteral("xray.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll().right(4000))
                                          : QString();
}

// The peer's log holds one name per line; skipping empty parts keeps the final newline from adding
// a blank name.
QStringList RealityServer::serverNamesSeen() const {
    QFile log(_dir.filePath(QStringLiteral("sni.log")));
    if (!log.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
