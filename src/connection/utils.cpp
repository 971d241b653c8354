#include "connection/utils.h"
#include "platform/delete_later.h"

#include <qcoro/qcoronetworkreply.h>
#include <QDebug>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QTcpServer>
#include <memory>

namespace {

QNetworkRequest connectionsRequest(int port) {
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/connections/").arg(port)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    return request;
}

bool canListen(int port) {
    QTcpServer server;
    const bool listening =
        server.listen(QHostAddress(QHostAddress::LocalHost), static_cast<quint16>(port));
    server.close();
    return listening;
}

}  // namespace

Result<int> getRandomPort(PortRange range) {
    if (range.first > range.last || range.first < 1 || range.last > 65535) {
        return Result<int>::failure(
            QStringLiteral("invalid port range %1-%2").arg(range.first).arg(range.last));
    }
    auto* random = QRandomGenerator::global();
    for (int attempt = 0; attempt < maxRandomPortTries; ++attempt) {
        const int port =
            range.first + static_cast<int>(random->bounded(range.last - range.first + 1));
        if (canListen(port)) {
            return Result<int>::success(port);
        }
    }
    // Random draws rarely miss the last free ports of a crowded range; the walk cannot.
    for (int port = range.first; port <= range.last; ++port) {
        if (canListen(port)) {
            return Result<int>::success(port);
        }
    }
    return Result<int>::failure(QStringLiteral("no free port between %1 and %2 on 127.0.0.1")
                                    .arg(range.first)
                                    .arg(range.last));
}

QCoro::Task<void> deleteConnections(std::optional<int> port, std::chrono::milliseconds limit) {
    if (!port) {
        co_return;
    }
    // Deleted later: the coroutine may resume inside the reply's own signal.
    DeleteLaterPtr<QNetworkAccessManager> manager(new QNetworkAccessManager);
    manager->setProxy(QNetworkProxy::NoProxy);
    DeleteLaterPtr<QNetworkReply> reply(manager->deleteResource(connectionsRequest(*port)));
    const bool finished = co_await qCoro(reply.get()).waitForFinished(limit);
    if (!finished) {
        reply->abort();
        qDebug().noquote() << "ERROR deleteConnections: no answer within" << limit.count() << "ms";
        co_return;
    }
    // Any HTTP status is an answer; only a transport failure is an error.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (reply->error() != QNetworkReply::NoError && !status.isValid()) {
        qDebug().noquote() << "ERROR deleteConnections:" << reply->errorString();
        co_return;
    }
    qDebug().noquote() << "deleteConnections STATUS CODE:" << status.toInt();
    qDebug().noquote() << "deleteConnections RESPONSE:" << QString::fromUtf8(reply->readAll());
}
