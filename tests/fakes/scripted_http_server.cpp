/*
 * Listens on a free loopback port, collects the bytes of each connection until a full request is
 * there, and hands it to the handler, whose response decides what goes back. _onReadable() parses
 * and records the request, then either passes the response to _send() or parks it until
 * releaseHeld(). All of it runs from socket signals, so the owning thread needs a running event
 * loop.
 */
#include "fakes/scripted_http_server.h"

ScriptedHttpServer::ScriptedHttpServer(Handler handler, QObject* parent)
    : QObject(parent), _handler(std::move(handler)) {
    _server.listen(QHostAddress::LocalHost, 0);
    connect(&_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = _server.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { _onReadable(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                _buffers.remove(socket);
                socket->deleteLater();
            });
        }
    });
}

QString ScriptedHttpServer::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
}

void ScriptedHttpServer::_onReadable(QTcpSocket* socket) {
    // One request may arrive over several signals, so the bytes gather here per socket and parsing
    // starts over from the first byte each time.
    QByteArray& buffer = _buffers[socket];
    buffer += socket->readAll();
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        return;
    }
    Request request;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.path = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0) {
            request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                   lines[i].mid(colon + 1).trimmed());
        }
    }
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    // With "POST / HTTP/1.1" and "Content-Length: 5" the headers end at 34, so parsing waits for
    // 34 + 4 + 5 = 43 bytes.
    if (buffer.size() < headerEnd + 4 + length) {
        return;
    }
    request.body = buffer.mid(headerEnd + 4, length);
    buffer.clear();
    _requests.append(request);
    const Response response = _handler(request);
    Q_EMIT requestReceived();
    if (response.held) {
        // The client may hang up before the release; the QPointer then turns null and
        // releaseHeld() skips the entry.
        _held.append({QPointer<QTcpSocket>(socket), response});
    } else {
        _send(socket, response);
    }
}

void ScriptedHttpServer::releaseHeld() {
    const auto held = std::exchange(_held, {});
    for (const auto& [socket, response] : held) {
        if (socket) {
            _send(socket, response);
        }
    }
}

void ScriptedHttpServer::_send(QTcpSocket* socket, const Response& response) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " Scripted\r\n";
    out += "Connection: close\r\n";
    if (response.withLength) {
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    }
    for (const auto& [name, value] : response.headers) {
        out += name + ": " + value + "\r\n";
    }
    out += "\r\n";
    // Content-Length above still names the full body, so the client sees an answer that stops
    // short.
    if (response.sendOnly >= 0) {
        out += response.body.left(response.sendOnly);
        socket->write(out);
        socket->flush();
        return;
    }
    out += response.body;
    socket->write(out);
    socket->disconnectFromHost();
}
