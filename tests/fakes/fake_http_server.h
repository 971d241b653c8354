#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <chrono>
#include <functional>
#include <memory>

// A small HTTP/1.1 server for tests, over plain TCP or TLS (with the test certificate), on a
// loopback address. Each connection carries one request; the handler decides the answer,
// its delay, that it waits for the test's word, stops part-way, or never comes at all.
class FakeHttpServer : public QObject {
    Q_OBJECT
public:
    enum class Scheme { http, https };

    struct Request {
        QByteArray method;
        QByteArray target;  // path and query as sent
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;
        QByteArray header(const QByteArray& name) const;  // case-insensitive; empty if absent
    };

    struct Reply {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        std::chrono::milliseconds delay{0};
        bool hang = false;       // keep the connection open and never answer
        bool sendLength = true;  // without it the body ends when the connection closes
        QList<std::pair<QByteArray, QByteArray>> headers;
        qsizetype sendOnly = -1;  // >= 0: send this much of the body, then keep the line open
        bool held = false;        // answer (without the delay) only when releaseHeld() is called

        static Reply of(int status, QByteArray body) {
            Reply reply;
            reply.status = status;
            reply.body = std::move(body);
            return reply;
        }
    };

    using Handler = std::function<Reply(const Request&)>;

    explicit FakeHttpServer(Scheme scheme, Handler handler = {}, QObject* parent = nullptr);
    ~FakeHttpServer() override;

    // Port 0 picks a free one. Gives false when the address or port cannot be bound.
    bool listen(const QHostAddress& address = QHostAddress::LocalHost, quint16 port = 0);
    quint16 port() const;
    // "https://127.0.0.1:PORT" (or http), without a trailing slash.
    QString baseUrl() const;
    // baseUrl() followed by `path`, which starts with a slash.
    QString url(const QString& path) const { return baseUrl() + path; }

    // A loopback address on which nothing listens: connections to it are refused.
    static QString refusedBaseUrl(Scheme scheme);

    void setHandler(Handler handler) { _handler = std::move(handler); }
    // Sends every held answer whose connection is still open.
    void releaseHeld();

    // Every request received, in order.
    QList<Request> requests;
    // Answers actually written, in order of writing.
    int repliesSent = 0;

Q_SIGNALS:
    void requestReceived();

private:
    void _accept();
    void _serve(QTcpSocket* socket);
    void _send(QTcpSocket* socket, const Reply& reply);

    Scheme _scheme;
    Handler _handler;
    std::unique_ptr<QTcpServer> _server;
    QList<std::pair<QPointer<QTcpSocket>, Reply>> _held;
};
