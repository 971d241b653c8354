#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// A real Xray, as a VLESS + REALITY server on 127.0.0.1, for the tests that carry traffic
// through the real cores. Its REALITY target is a TLS 1.3 server of the test's own, and it hands
// everything it carries to an HTTP echo of its own that answers with the server's name
// (tests/fakes/reality_peer.py), so a test can tell which server carried a request.
class RealityServer {
public:
    enum class Transport { tcpVision, xhttp };
    struct Options {
        QString name;  // also the link's title: a location name, like "Finland 1"
        Transport transport = Transport::tcpVision;
        QString sni = QStringLiteral("www.talvo.test");
        // The link carries another public key than the server's.
        bool wrongKeyInLink = false;
        // How long the echo holds the answer to a connectivity probe: Xray's observatory
        // measures it, so the balancer's choice among servers is foreseeable.
        int checkDelayMs = 0;
        // Where the Xray server listens and the link points: another address needs a launcher
        // that starts the servers where it is (a network namespace of the test's own).
        QString host = QStringLiteral("127.0.0.1");
        // Put before each program the server starts ("ip netns exec NAME", say).
        QStringList launcher;
    };

    explicit RealityServer(Options options);
    ~RealityServer();
    RealityServer(const RealityServer&) = delete;
    RealityServer& operator=(const RealityServer&) = delete;

    // Starts the servers; empty when they serve, otherwise why not.
    QString start();
    // Ends the Xray server (its echo stays): the server stops answering.
    void stop();

    QString name() const { return _options.name; }
    // The vless:// link of the server.
    QString link() const;
    int port() const { return _port; }
    int echoPort() const { return _echoPort; }
    // What the Xray server wrote, for a failing test to show.
    QString log() const;
    // The server names the REALITY target was asked for, oldest first.
    QStringList serverNamesSeen() const;

    // The folder of the real cores that scripts/cores built, or empty when they are missing.
    static QString coresFolder();
    // Why the real cores cannot be used here, or empty.
    static QString unavailable();
    // Copies the real xray and sing-box into the case's lib_win/.
    static void installCores();

private:
    Options _options;
    QTemporaryDir _dir;
    QProcess _peer;
    QProcess _xray;
    QString _uuid;
    QString _publicKey;
    QString _shortId;
    int _port = 0;
    int _echoPort = 0;
};
