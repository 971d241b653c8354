#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <optional>

#include <qcoro/qcorotask.h>

#include "platform/result.h"

struct HttpRequest;
struct HttpClientOptions;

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

    // Sends `verb` ("GET", "POST", "DELETE") through a fresh client made for this request alone
    // (HttpClient::send tells what counts as an answer), once HTTP is available (Http).
    [[nodiscard]] static QCoro::Task<Result<Answer>> sendWithFreshClient(HttpRequest request,
                                                                         QByteArray verb,
                                                                         QByteArray body,
                                                                         Limits limits);
    [[nodiscard]] static QCoro::Task<Result<Answer>> sendWithFreshClient(HttpRequest request,
                                                                         QByteArray verb,
                                                                         QByteArray body,
                                                                         Limits limits,
                                                                         HttpClientOptions options);
};
