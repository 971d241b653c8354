// The module talvo_http: HTTP over Qt Network behind HttpClient, opened through Http.
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTimer>
#include <memory>

#include "platform/delete_later.h"
#include "platform/http_client.h"
#include "platform/signal_wait.h"

namespace {

// The fixed words of the failures; other transport failures are named by Qt's word for them
// ("ConnectionRefusedError"). A running out of time has a kind of its own, which callers tell
// apart.
const QString timeoutText = QStringLiteral("timeout");
const QString tooLargeText = QStringLiteral("tooLarge");
// The client was let go of or aborted, or the exchange's owner went.
const QString cancelledText = QStringLiteral("OperationCanceledError");

// Aborting makes the reply finish at once, which would resume the waiting coroutine inside
// the signal that asked for the abort (and end its frame, timers included, under that
// signal's feet). A queued abort lets the signal finish first.
void abortSoon(QNetworkReply* reply) {
    QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
}

// What the signal handlers found while the reply was running.
struct Progress {
    QByteArray body;
    bool tooLarge = false;
    bool timedOut = false;
};

// Qt reports HTTP error statuses (4xx, 5xx) as content or server errors; those still carry
// an answer. Every other error means that no complete answer arrived.
bool isHttpStatusError(QNetworkReply::NetworkError error) {
    const int code = static_cast<int>(error);
    return error == QNetworkReply::NoError || (code >= 200 && code < 300) ||
           (code >= 400 && code < 500);
}

QString errorName(QNetworkReply::NetworkError error) {
    const char* name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error);
    return QString::fromLatin1(name ? name : "UnknownNetworkError");
}

void startLimit(QTimer& timer, std::chrono::milliseconds limit, QNetworkReply* reply,
                std::shared_ptr<Progress> progress) {
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, reply, [reply, progress] {
        progress->timedOut = true;
        abortSoon(reply);
    });
    timer.start(limit);
}

QNetworkRequest toNetworkRequest(const HttpRequest& from) {
    QNetworkRequest request(from.url);
    for (const auto& [name, value] : from.headers) {
        request.setRawHeader(name, value);
    }
    if (from.manualRedirects) {
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
    } else if (from.httpsOnly) {
        // From an HTTPS address this allows HTTPS targets only; whatever policy the manager
        // comes with, the request carries its own.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::NoLessSafeRedirectPolicy);
    }
    return request;
}

// Free of the client: the client may go while the exchange is under way.
QCoro::Task<Result<BoundedHttp::Answer>> sendThrough(QNetworkAccessManager* manager,
                                                     HttpRequest from, QByteArray verb,
                                                     QByteArray body, BoundedHttp::Limits limits) {
    using Answer = BoundedHttp::Answer;
    QNetworkRequest request = toNetworkRequest(from);
    if (limits.receiving) {
        request.setTransferTimeout(static_cast<int>(limits.receiving->count()));
    }
    QNetworkReply* started = nullptr;
    if (verb == "GET") {
        started = manager->get(request);
    } else if (verb == "POST") {
        started = manager->post(request, body);
    } else {
        started = manager->sendCustomRequest(request, verb, body);
    }
    QNetworkReply* r = started;
    // Deleted later, after the signals of it still queued (a queued abort among them).
    std::unique_ptr<QNetworkReply, DeleteLater> owned(started);
    auto progress = std::make_shared<Progress>();
    const qint64 cap = limits.maxBody;

    QObject::connect(r, &QNetworkReply::metaDataChanged, r, [r, progress, cap] {
        const QVariant length = r->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > cap) {
            progress->tooLarge = true;
            abortSoon(r);
        }
    });
    QObject::connect(r, &QNetworkReply::readyRead, r, [r, progress, cap] {
        progress->body += r->read(cap + 1 - progress->body.size());
        if (progress->body.size() > cap) {
            progress->tooLarge = true;
            abortSoon(r);
        }
    });

    QTimer wholeTimer;
    if (limits.whole) {
        startLimit(wholeTimer, *limits.whole, r, progress);
    }
    QTimer sendingTimer;
    if (limits.sending) {
        startLimit(sendingTimer, *limits.sending, r, progress);
        // The sending limit ends once the request is out, or once the server starts answering.
        QObject::connect(r, &QNetworkReply::uploadProgress, &sendingTimer,
                         [&sendingTimer](qint64 sent, qint64 total) {
                             if (total >= 0 && sent >= total) {
                                 sendingTimer.stop();
                             }
                         });
        QObject::connect(r, &QNetworkReply::metaDataChanged, &sendingTimer,
                         [&sendingTimer] { sendingTimer.stop(); });
    }

    if (!r->isFinished()) {
        const QPointer<QNetworkReply> kept(r);
        // Resumed from the event loop, never inside the reply's own signal, so whoever holds
        // the last reference to the client may let go of it as soon as this frame ends. The
        // wait ends at once when the client goes: its manager deletes the reply first.
        co_await SignalWait(manager, r, &QNetworkReply::finished);
        if (!kept) {
            (void)owned.release();
            co_return failure(cancelledText);
        }
    }
    wholeTimer.stop();
    sendingTimer.stop();
    if (!progress->tooLarge && !progress->timedOut && r->isOpen()) {
        progress->body += r->read(cap + 1 - progress->body.size());
        progress->tooLarge = progress->body.size() > cap;
    }
    const QVariant status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (progress->tooLarge) {
        co_return failure(tooLargeText);
    }
    if (progress->timedOut) {
        co_return failure(timeoutText, ErrorKind::timeout);
    }
    if (!status.isValid() || !isHttpStatusError(r->error())) {
        co_return failure(errorName(r->error()));
    }
    co_return Result<Answer>(Answer{status.toInt(), std::move(progress->body)});
}

QCoro::Task<Result<int>> downloadThrough(QNetworkAccessManager* manager, QObject* owner,
                                         HttpRequest from,
                                         std::function<bool(const HttpClient::Chunk&)> onChunk) {
    // The client owns its replies and may go first; so the reply is watched rather than owned,
    // and let go of once the transfer is over.
    const QPointer<QNetworkReply> reply = manager->get(toNetworkRequest(from));
    const auto letGo = qScopeGuard([reply] {
        if (reply) {
            reply->deleteLater();
        }
    });
    QNetworkReply* r = reply;
    // Every arrival is handed over at once. Qt's own progress signal is held back for the
    // first tenth of a second, which would hide a transfer that stalls early.
    QObject::connect(r, &QNetworkReply::readyRead, owner, [r, onChunk = std::move(onChunk)] {
        HttpClient::Chunk chunk;
        chunk.data = r->readAll();
        chunk.status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QVariant length = r->header(QNetworkRequest::ContentLengthHeader);
        chunk.contentLength = length.isValid() ? length.toLongLong() : -1;
        chunk.contentEncoding = r->rawHeader("Content-Encoding");
        if (!onChunk(chunk)) {
            r->abort();
        }
    });
    // Not qCoro(r).waitForFinished(): its resumption is lost when the reply goes with the
    // client, before it is delivered.
    if (!r->isFinished()) {
        co_await SignalWait(owner, r, &QNetworkReply::finished);
    }
    if (!reply) {
        co_return failure(QStringLiteral("Operation canceled"));
    }
    if (reply->error() != QNetworkReply::NoError) {
        co_return failure(reply->errorString());
    }
    co_return Result<int>(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
}

class QtHttpClient final : public HttpClient {
public:
    explicit QtHttpClient(HttpClientOptions options) : _manager(new QNetworkAccessManager) {
        if (options.direct) {
            _manager->setProxy(QNetworkProxy::NoProxy);
        }
    }
    // The manager goes now, with its replies and its network thread; the callers still waiting
    // resume at once with an error. No caller runs inside a reply's signal (their waits resume
    // from the event loop), so the last reference is never let go of there.
    ~QtHttpClient() override = default;

    QCoro::Task<Result<BoundedHttp::Answer>> send(HttpRequest request, QByteArray verb,
                                                  QByteArray body,
                                                  BoundedHttp::Limits limits) override {
        return sendThrough(_manager.get(), std::move(request), std::move(verb), std::move(body),
                           limits);
    }

    QCoro::Task<Result<int>> download(QObject* owner, HttpRequest request,
                                      std::function<bool(const Chunk&)> onChunk) override {
        return downloadThrough(_manager.get(), owner, std::move(request), std::move(onChunk));
    }

    void abort() override {
        for (QNetworkReply* reply : _manager->findChildren<QNetworkReply*>()) {
            reply->abort();
        }
    }

private:
    std::unique_ptr<QNetworkAccessManager> _manager;
};

class QtHttpTransport final : public HttpTransport {
public:
    std::unique_ptr<HttpClient> createClient(HttpClientOptions options) override {
        return std::make_unique<QtHttpClient>(options);
    }

    bool canListenOnLoopback(int port) override {
        QTcpServer server;
        const bool listening =
            server.listen(QHostAddress(QHostAddress::LocalHost), static_cast<quint16>(port));
        server.close();
        return listening;
    }
};

}  // namespace

extern "C" Q_DECL_EXPORT HttpTransport* talvoHttpTransport() {
    static QtHttpTransport transport;
    return &transport;
}
