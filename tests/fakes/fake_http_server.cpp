/*
 * Turns the bytes of an accepted socket into a recorded request, asks the handler for a reply and
 * writes it out. Control runs from the server's signal through _accept and _serve to _send, which
 * is reached either from a timer or, for replies parked in _held, from releaseHeld. Everything
 * runs on the event loop, so a test must keep that loop turning for requests to be seen. A socket
 * may vanish while its reply waits, so waiting replies hold guarded pointers.
 */
#include "fakes/fake_http_server.h"

#include <QPointer>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTimer>
#include <utility>

#include "fakes/test_tls.h"

namespace {

QByteArray reasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 302:
            return "Found";
        case 404:
            return "Not Found";
        case 425:
            return "Too Early";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
    }
}

}  // namespace

// The first match wins when a header is repeated. A header sent with an empty value looks the same
// as an absent one.
QByteArray FakeHttpServer::Request::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

FakeHttpServer::FakeHttpServer(Scheme scheme, Handler handler, QObject* parent)
    : QObject(parent), _scheme(scheme), _handler(std::move(handler)) {
    if (_scheme == Scheme::https) {
        auto server = std::make_unique<QSslServer>();
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(TestTls::certificate());
        config.setPrivateKey(TestTls::privateKey());
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        server->setSslConfiguration(config);
        _server = std::move(server);
    } else {
        _server = std::make_unique<QTcpServer>();
    }
    // With TLS this signal comes only after the handshake, so _serve gets a socket that is ready
    // for decrypted reads.
    connect(_server.get(), &QTcpServer::pendingConnectionAvailable, this, &FakeHttpServer::_accept);
}

FakeHttpServer::~FakeHttpServer() = default;

bool FakeHttpServer::listen(const QHostAddress& address, quint16 port) {
    return _server->listen(address, port);
}

quint16 FakeHttpServer::port() const {
    return _server->serverPort();
}

QString FakeHttpServer::baseUrl() const {
    QString host = _server->serverAddress().toString();
    if (_server->serverAddress().protocol() == QAbstractSocket::IPv6Protocol) {
        host = QLatin1Char('[') + host + QLatin1Char(']');
    }
    return QStringLiteral("%1://%2:%3")
        .arg(_scheme == Scheme::https ? QStringLiteral("https") : QStringLiteral("http"), host)
        .arg(port());
}

QString FakeHttpServer::refusedBaseUrl(Scheme scheme) {
    QTcpServer probe;
    // Port 0 lets the system choose an unused port; closing the probe then leaves that port with
    // no listener.
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("%1://127.0.0.1:%2")
        .arg(scheme == Scheme::https ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(port);
}

void FakeHttpServer::_accept() {
    while (QTcpSocket* socket = _server->nextPendingConnection()) {
        socket->setParent(this);
        _serve(socket);
    }
}

void FakeHttpServer::_serve(QTcpSocket* socket) {
    // Shared, because the lambda is copied into the connection and the bytes must add up across
    // calls.
    auto buffer = std::make_shared<QByteArray>();
    auto done = std::make_shared<bool>(false);
    const auto onData = [this, socket, buffer, done] {
        if (*done) {
            return;
        }
        *buffer += socket->readAll();
        const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
        if (headerEnd < 0) {
            return;
        }
        Request request;
        const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
        const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
        request.method = start.value(0);
        request.target = start.value(1);
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon < 0) {
                continue;
            }
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append({name, value});
            if (name.compare("content-length", Qt::CaseInsensitive) == 0) {
                length = value.toLongLong();
            }
        }
        // The 4 is the blank-line separator. With headerEnd 40 and a length of 5, parsing waits
        // for 49 bytes; until then each new chunk parses the headers afresh.
        if (buffer->size() < headerEnd + 4 + length) {
            return;
        }
        request.body = buffer->mid(headerEnd + 4, length);
        *done = true;
        requests.append(request);
        Q_EMIT requestReceived();

        const Reply reply = _handler ? _handler(request) : Reply{};
        if (reply.hang) {
            return;
        }
        if (reply.held) {
            _held.append({QPointer<QTcpSocket>(socket), reply});
            return;
        }
        // A disconnected socket deletes itself, perhaps before the delay is over; the guard then
        // turns null and the reply is dropped.
        const QPointer<QTcpSocket> guard(socket);
        QTimer::singleShot(reply.delay, this, [this, guard, reply] {
            if (guard) {
                _send(guard, reply);
            }
        });
    };
    connect(socket, &QTcpSocket::readyRead, this, onData);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // Bytes that arrived before readyRead was connected raise no new signal, so read them now.
    onData();
}

void FakeHttpServer::_send(QTcpSocket* socket, const Reply& reply) {
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    head += "Content-Type: " + reply.contentType + "\r\n";
    if (reply.sendLength) {
        head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    }
    for (const auto& [name, value] : reply.headers) {
        head += name + ": " + value + "\r\n";
    }
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    ++repliesSent;
    // Content-Length still states the full size: with a 10-byte body and sendOnly 4, the client
    // gets 4 bytes and keeps waiting. Zero sends the headers alone.
    if (reply.sendOnly >= 0) {
        socket->write(reply.body.left(reply.sendOnly));
        socket->flush();
        return;
    }
    socket->write(reply.body);
    // Closes only after the pending bytes are written.
    socket->disconnectFromHost();
}

void FakeHttpServer::releaseHeld() {
    // Emptying the list first means no held reply is sent twice.
    const auto held = std::exchange(_held, {});
    for (const auto& [socket, reply] : held) {
        if (socket) {
            _send(socket, reply);
        }
    }
}
