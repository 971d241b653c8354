#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>

// A small HTTP/1.1 server on 127.0.0.1 whose answers a test scripts, including the ones a
// ready-made server will not give: no length, an answer cut off and left hanging, no answer.
class ScriptedHttpServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QHash<QByteArray, QByteArray> headers;  // names in lower case
        QByteArray body;
    };
    struct Response {
        int status = 200;
        QByteArray body;
        QList<std::pair<QByteArray, QByteArray>> headers;
        bool withLength = true;   // false: no Content-Length, the end is the closed connection
        qsizetype sendOnly = -1;  // >= 0: send this much of the body, then keep the line open
        bool held = false;        // answer only when releaseHeld() is called

        static Response of(int status, QByteArray body) {
            Response r;
            r.status = status;
            r.body = std::move(body);
            return r;
        }
    };
    using Handler = std::function<Response(const Request&)>;

    explicit ScriptedHttpServer(Handler handler, QObject* parent = nullptr);

    quint16 port() const { return _server.serverPort(); }
    QString url(const QString& path) const;
    const QList<Request>& requests() const { return _requests; }
    // Sends every held answer.
    void releaseHeld();

Q_SIGNALS:
    void requestReceived();

private:
    void _onReadable(QTcpSocket* socket);
    void _send(QTcpSocket* socket, const Response& response);

    Handler _handler;
    QTcpServer _server;
    QList<Request> _requests;
    QHash<QTcpSocket*, QByteArray> _buffers;
    QList<std::pair<QPointer<QTcpSocket>, Response>> _held;
};
