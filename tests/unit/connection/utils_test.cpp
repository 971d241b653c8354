#include "connection/utils.h"

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <memory>
#include <utility>
#include <vector>

#include "support/crowded_range.h"

using namespace std::chrono_literals;

namespace {

// The server is local and gives the port up on return, so a true result does not reserve the port.
bool canListenNow(int port) {
    QTcpServer server;
    return server.listen(QHostAddress::LocalHost, static_cast<quint16>(port));
}

Result<int> drawPort(PortRange range = {}, QList<int> taken = {}) {
    QObject owner;
    return QCoro::waitFor(getRandomPort(&owner, range, std::move(taken)));
}

// Counts the turns of the event loop while `task` runs.
template <typename T>
std::pair<T, int> withLoopTurns(QCoro::Task<T> task) {
    int turns = 0;
    QTimer ticker;
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&turns] { ++turns; });
    ticker.start();
    T result = QCoro::waitFor(std::move(task));
    return {std::move(result), turns};
}

TEST(GetRandomPort, GivesBindablePortsOfTheDefaultRange) {
    for (int i = 0; i < 20; ++i) {
        const auto port = drawPort();
        ASSERT_TRUE(port.has_value()) << port.error().text.toStdString();
        EXPECT_GE(port.value(), 13000);
        EXPECT_LE(port.value(), 14000);
        EXPECT_TRUE(canListenNow(port.value())) << port.value();
    }
}

TEST(GetRandomPort, RangeWithoutFreePortEndsInAnError) {
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    const int port = taken.serverPort();
    const auto result = drawPort(PortRange{port, port});
    ASSERT_FALSE(result.has_value());
    EXPECT_FALSE(result.error().text.isEmpty());
}

TEST(GetRandomPort, FindsTheOnlyFreePortOfARange) {
    int port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    const auto result = drawPort(PortRange{port, port});
    ASSERT_TRUE(result.has_value()) << result.error().text.toStdString();
    EXPECT_EQ(result.value(), port);
}

TEST(GetRandomPort, NeverGivesAPortAlreadyDrawn) {
    const CrowdedRange held(150, 2);
    ASSERT_EQ(held.freePorts.size(), 2);
    const auto first = drawPort(held.range);
    ASSERT_TRUE(first.has_value()) << first.error().text.toStdString();
    EXPECT_TRUE(held.freePorts.contains(first.value())) << first.value();
    const auto second = drawPort(held.range, {first.value()});
    ASSERT_TRUE(second.has_value()) << second.error().text.toStdString();
    EXPECT_NE(second.value(), first.value());
    EXPECT_TRUE(held.freePorts.contains(second.value())) << second.value();
    // Only ports already drawn are free: an error that says so, at once.
    const auto third = drawPort(held.range, {first.value(), second.value()});
    ASSERT_FALSE(third.has_value());
    EXPECT_TRUE(third.error().text.contains(QStringLiteral("other than")))
        << third.error().text.toStdString();
}

// The last free port of a crowded range is found by one bounded search that leaves the event
// loop turning (the search once spun for minutes without a turn, deaf to a quit).
TEST(GetRandomPort, ACrowdedRangeIsSearchedOnceWithTheLoopTurning) {
    const CrowdedRange held(200, 1);
    ASSERT_EQ(held.freePorts.size(), 1);
    QObject owner;
    const auto [found, turns] = withLoopTurns(getRandomPort(&owner, held.range));
    ASSERT_TRUE(found.has_value()) << found.error().text.toStdString();
    EXPECT_EQ(found.value(), held.freePorts[0]);
    // A random draw may hit the one free port before the loop's first turn (16 probes); the
    // whole search below always takes turns.
    (void)turns;

    const auto [none, turnsWithout] =
        withLoopTurns(getRandomPort(&owner, held.range, held.freePorts));
    ASSERT_FALSE(none.has_value());
    EXPECT_GT(turnsWithout, 0);
}

TEST(GetRandomPort, EndsWhenItsOwnerGoesDuringTheSearch) {
    const CrowdedRange held(200, 0);
    auto owner = std::make_unique<QObject>();
    QTimer::singleShot(0, [&owner] { owner.reset(); });
    const auto result = QCoro::waitFor(getRandomPort(owner.get(), held.range));
    EXPECT_FALSE(owner);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().text, QStringLiteral("the port search was abandoned"));
}

// A clash controller on a free loopback port that keeps what it was sent and answers 204,
// or never answers.
class FakeController {
public:
    explicit FakeController(bool answers) {
        _server.listen(QHostAddress::LocalHost, 0);
        // The handlers capture this, so the object must stay at its address while it serves
        // connections.
        QObject::connect(&_server, &QTcpServer::newConnection, [this, answers] {
            QTcpSocket* socket = _server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, answers] {
                received += socket->readAll();
                // A request may arrive in several pieces, so the bytes are collected until the
                // blank line that ends the headers.
                if (answers && received.contains("\r\n\r\n")) {
                    socket->write("HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
                    // Qt sends what is still waiting to be written before it closes the socket, so
                    // the answer is not cut off.
                    socket->disconnectFromHost();
                }
            });
        });
    }
    int port() const { return _server.serverPort(); }
    QByteArray received;

private:
    QTcpServer _server;
};

TEST(DeleteConnections, SendsDeleteToTheControllerWithoutProxy) {
    FakeController controller(true);
    // An application-wide proxy that goes nowhere: the request must not use it.
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 1));
    QCoro::waitFor(deleteConnections(controller.port()));
    // The application proxy is shared by the whole process, so it is reset before the checks,
    // where an ASSERT could leave the test early.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);

    const QList<QByteArray> lines = controller.received.split('\n');
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first().trimmed(), QByteArray("DELETE /connections/ HTTP/1.1"));
    EXPECT_TRUE(controller.received.contains("\r\nContent-Type: application/json\r\n"))
        << controller.received.toStdString();
    EXPECT_TRUE(controller.received.endsWith("\r\n\r\n")) << "no body expected";
}

TEST(DeleteConnections, ControllerThatNeverAnswersEndsNormallyAfterTheLimit) {
    FakeController silent(false);
    // The wait ends through the 300 ms limit, as no answer comes; the bytes received show that the
    // request did go out.
    QCoro::waitFor(deleteConnections(silent.port(), 300ms));
    EXPECT_TRUE(silent.received.startsWith("DELETE /connections/ "));
}

TEST(DeleteConnections, WithoutPortEndsAtOnce) {
    const auto task = deleteConnections(std::nullopt);
    // Checked without running the event loop, so the task must have finished inside the call
    // itself.
    EXPECT_TRUE(task.isReady());
}

TEST(DeleteConnections, UnreachableControllerIsSwallowed) {
    int port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    // The caller's wait ends, with nothing thrown.
    const auto task = deleteConnections(port);
    EXPECT_TRUE(QTest::qWaitFor([&] { return task.isReady(); }, 10000));
}

}  // namespace
