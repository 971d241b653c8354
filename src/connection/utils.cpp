#include "connection/utils.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QStringList>

#include "platform/bounded_http.h"
#include "platform/console.h"
#include "platform/http.h"
#include "platform/pause.h"

QCoro::Task<Result<int>> getRandomPort(QObject* owner, PortRange range, QList<int> taken) {
    if (range.first > range.last || range.first < 1 || range.last > 65535) {
        co_return failure(
            QStringLiteral("invalid port range %1-%2").arg(range.first).arg(range.last));
    }
    const QPointer<QObject> watched(owner);
    // Random draws first. They rarely hit the last free ports of a crowded range, so a walk over
    // the whole range follows, which cannot miss them.
    const int width = range.last - range.first + 1;
    auto* random = QRandomGenerator::global();
    int probes = 0;
    for (int i = 0; i < randomPortTries + width; ++i) {
        const int port =
            range.first +
            (i < randomPortTries ? static_cast<int>(random->bounded(width)) : i - randomPortTries);
        if (taken.contains(port)) {
            continue;
        }
        // The event loop turns whenever a share of probes is used up.
        if (++probes % portProbesPerTurn == 0) {
            co_await Pause(owner, std::chrono::milliseconds(0));
            if (owner && !watched) {
                co_return failure(QStringLiteral("the port search was abandoned"));
            }
        }
        const Result<bool> free = Http::canListenOnLoopback(port);
        if (!free) {
            co_return failure(free.error());
        }
        if (free.value()) {
            co_return Result<int>(port);
        }
    }
    QString error = QStringLiteral("no free port between %1 and %2 on 127.0.0.1")
                        .arg(range.first)
                        .arg(range.last);
    if (!taken.isEmpty()) {
        QStringList others;
        for (const int port : taken) {
            others.append(QString::number(port));
        }
        error += QStringLiteral(" other than ") + others.join(QStringLiteral(", "));
    }
    co_return failure(error);
}

QCoro::Task<void> deleteConnections(std::optional<int> port, std::chrono::milliseconds limit) {
    if (!port) {
        co_return;
    }
    HttpRequest request{QUrl(QStringLiteral("http://127.0.0.1:%1/connections/").arg(*port))};
    request.headers = {{"Content-Type", "application/json"}};
    BoundedHttp::Limits limits;
    limits.whole = limit;
    const Result<BoundedHttp::Answer> answer = co_await BoundedHttp::sendWithFreshClient(
        request, "DELETE", {}, limits, HttpClientOptions{.direct = true});
    if (!answer && answer.error().kind == ErrorKind::timeout) {
        qCDebug(talvoConnection).noquote()
            << "ERROR deleteConnections: no answer within" << limit.count() << "ms";
        co_return;
    }
    // Any HTTP status is an answer; only a transport failure is an error.
    if (!answer) {
        qCDebug(talvoConnection).noquote() << "ERROR deleteConnections:" << answer.error().text;
        co_return;
    }
    qCDebug(talvoConnection).noquote() << "deleteConnections STATUS CODE:" << answer.value().status;
    qCDebug(talvoConnection).noquote()
        << "deleteConnections RESPONSE:" << QString::fromUtf8(answer.value().body);
}
