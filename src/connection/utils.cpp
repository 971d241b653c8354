#include "connection/utils.h"

#include <QDebug>
#include <QRandomGenerator>

#include "platform/bounded_http.h"
#include "platform/http.h"

Result<int> getRandomPort(PortRange range) {
    // Past this check the span below lies between 1 and 65535, so bounded() always gets a positive
    // limit.
    if (range.first > range.last || range.first < 1 || range.last > 65535) {
        return Result<int>::failure(
            QStringLiteral("invalid port range %1-%2").arg(range.first).arg(range.last));
    }
    auto* random = QRandomGenerator::global();
    for (int attempt = 0; attempt < maxRandomPortTries; ++attempt) {
        // bounded() excludes its limit, hence the + 1: for 2000-2009 it draws 0 to 9, and both
        // ends can come up.
        const int port =
            range.first + static_cast<int>(random->bounded(range.last - range.first + 1));
        const Result<bool> free = Http::canListenOnLoopback(port);
        // A check that itself fails ends the search with its error, unlike in the walk below,
        // which passes over such a port.
        if (!free) {
            return Result<int>::failure(free.error());
        }
        if (free.value()) {
            return Result<int>::success(port);
        }
    }
    // Random draws rarely miss the last free ports of a crowded range; the walk cannot.
    for (int port = range.first; port <= range.last; ++port) {
        if (const Result<bool> free = Http::canListenOnLoopback(port); free && free.value()) {
            return Result<int>::success(port);
        }
    }
    return Result<int>::failure(QStringLiteral("no free port between %1 and %2 on 127.0.0.1")
                                    .arg(range.first)
                                    .arg(range.last));
}

QCoro::Task<void> deleteConnections(std::optional<int> port, std::chrono::milliseconds limit) {
    // No port means there is nothing to address, which is not an error.
    if (!port) {
        co_return;
    }
    HttpRequest request{QUrl(QStringLiteral("http://127.0.0.1:%1/connections/").arg(*port))};
    request.headers = {{"Content-Type", "application/json"}};
    BoundedHttp::Limits limits;
    limits.whole = limit;
    const Result<BoundedHttp::Answer> answer = co_await BoundedHttp::sendWithFreshClient(
        request, "DELETE", {}, limits, HttpClientOptions{.direct = true});
    // A timeout is reported apart from other failures so that the log can name the limit that ran
    // out.
    if (!answer && answer.error() == BoundedHttp::timeoutError) {
        qDebug().noquote() << "ERROR deleteConnections: no answer within" << limit.count() << "ms";
        co_return;
    }
    // Any HTTP status is an answer; only a transport failure is an error.
    if (!answer) {
        qDebug().noquote() << "ERROR deleteConnections:" << answer.error();
        co_return;
    }
    qDebug().noquote() << "deleteConnections STATUS CODE:" << answer.value().status;
    qDebug().noquote() << "deleteConnections RESPONSE:" << QString::fromUtf8(answer.value().body);
}
