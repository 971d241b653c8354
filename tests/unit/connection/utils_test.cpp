/*
 * Checks the choice of a free local port and the request that closes a controller's connections.
 * The port tests hold or release real loopback ports, so the system itself decides what is free.
 * The request tests run against a small TCP server inside the test, which collects the raw bytes
 * and either answers or stays silent. Server and client share one thread, so they advance only
 * while the test waits with a running event loop.
 */
#include "connection/utils.h"

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace {

// The server is local and gives the port up on return, so a true result does not reserve the port.
bool canListenNow(int port) {
    QTcpServer server;
    return server.listen(QHostAddress::LocalHost, static_cast<quint16>(port));
}

TEST(GetRandomPort, GivesBindablePortsOfTheDefaultRange) {
    // Twenty draws give a value outside the range more chances to show; both ends, 13000 and
    // 14000, are allowed.
    for (int i = 0; i < 20; ++i) {
        const auto port = getRandomPort();
        ASSERT_TRUE(port.ok()) << port.error().toStdString();
        EXPECT_GE(port.value(), 13000);
        EXPECT_LE(port.value(), 14000);
        EXPECT_TRUE(canListenNow(port.value())) << port.value();
    }
}

TEST(GetRandomPort, RangeWithoutFreePortEndsInAnError) {
    // This server listens until the test ends, so the range {port, port} holds one port and it is
    // taken.
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    const int port = taken.serverPort();
    const auto result = getRandomPort(PortRange{port, port});
    ASSERT_FALSE(result.ok());
    EXPECT_FALSE(result.error().isEmpty());
}

TEST(GetRandomPort, FindsTheOnlyFreePortOfARange) {
    int port = 0;
    {
        // Port 0 lets the system pick a free port. The inner scope closes the probe, which frees
        // that port again before getRandomPort looks at it.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    const auto result = getRandomPort(PortRange{port, port});
    ASSERT_TRUE(result.ok()) << result.error().toStdString();
    EXPECT_EQ(result.value(), port);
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
