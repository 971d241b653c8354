#include "platform/bounded_http.h"
#include "platform/delete_later.h"

#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <memory>

#include <qcoro/qcoronetworkreply.h>

namespace {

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

}  // namespace

QCoro::Task<Result<BoundedHttp::Answer>> BoundedHttp::send(QNetworkAccessManager* manager,
                                                           QNetworkRequest request, QByteArray verb,
                                                           QByteArray body, Limits limits) {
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
    // The reply is deleted later: this frame may be resumed from inside its own signal.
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
        co_await r;
        // A manager ending its requests as it goes (its owner's destructor aborts them) deletes
        // the reply before this frame resumes on the next turn of the loop.
        if (!kept) {
            (void)owned.release();
            co_return Result<Answer>::failure(QStringLiteral("OperationCanceledError"));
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
        co_return Result<Answer>::failure(QStringLiteral("tooLarge"));
    }
    if (progress->timedOut) {
        co_return Result<Answer>::failure(QStringLiteral("timeout"));
    }
    if (!status.isValid() || !isHttpStatusError(r->error())) {
        const char* name =
            QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(r->error());
        co_return Result<Answer>::failure(QString::fromLatin1(name ? name : "UnknownNetworkError"));
    }
    co_return Result<Answer>::success(Answer{status.toInt(), std::move(progress->body)});
}

QCoro::Task<Result<BoundedHttp::Answer>> BoundedHttp::sendWithFreshClient(QNetworkRequest request,
                                                                          QByteArray verb,
                                                                          QByteArray body,
                                                                          Limits limits) {
    // Deleted later for the same reason as the reply: it owns the reply, and this frame may
    // end inside one of the reply's signals.
    const std::unique_ptr<QNetworkAccessManager, DeleteLater> client(new QNetworkAccessManager);
    co_return co_await send(client.get(), std::move(request), std::move(verb), std::move(body),
                            limits);
}
