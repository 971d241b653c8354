#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <chrono>
#include <optional>

#include <qcoro/qcorotask.h>

#include "platform/result.h"

class QNetworkAccessManager;

// One HTTP exchange whose answer is read into memory only up to a cap, so a hostile or broken
// server cannot exhaust memory or keep the window busy with an endless body.
class BoundedHttp {
public:
    // Generous for every answer the program reads: a subscription of ten thousand links is
    // under 3 MiB as base64.
    static constexpr qint64 maxBodyBytes = 8 * 1024 * 1024;

    struct Answer {
        int status = 0;
        QByteArray body;
    };

    // Each limit is off when absent.
    struct Limits {
        // The whole exchange, from sending the request to the last byte of the answer.
        std::optional<std::chrono::milliseconds> whole;
        // Until the request (headers and body) has been sent.
        std::optional<std::chrono::milliseconds> sending;
        // The longest pause while waiting for or reading the answer.
        std::optional<std::chrono::milliseconds> receiving;
        qint64 maxBody = maxBodyBytes;
    };

    // Sends `verb` ("GET", "POST") through `manager`, which must outlive the call or end its
    // requests when it goes. Redirects follow the manager's policy. Any HTTP status is an
    // answer; it fails when no answer came (connection, TLS, a limit ran out) or the body went
    // over the cap, with a fixed word ("ConnectionRefusedError", "timeout", "tooLarge") that
    // never quotes the address, which may be a deployment value.
    static QCoro::Task<Result<Answer>> send(QNetworkAccessManager* manager, QNetworkRequest request,
                                            QByteArray verb, QByteArray body, Limits limits);

    // The same through a fresh client with default settings, made for this request alone.
    static QCoro::Task<Result<Answer>> sendWithFreshClient(QNetworkRequest request, QByteArray verb,
                                                           QByteArray body, Limits limits);
};
