#pragma once

#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QTest>
#include <QUuid>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "connection/connection_provider.h"
#include "connection/grpc_xray_api_client.h"
#include "connection/net_adapters.h"
#include "core/deployment_settings.h"
#include "core/preferences.h"
#include "fakes/fake_native/fake_native_files.h"
#include "platform/dll.h"
#include "support/fake_cores.h"
#include "support/process_ports.h"
#include "support/test_env.h"

// Readable failure messages for the texts compared below.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

// The controller with real fake cores in lib_win/, the fake helper library, a connectivity
// check server on loopback and short pauses.
class ConnectionProviderFixture : public testing::Test {
protected:
    struct Seen {
        ConnectionProviderState state;
        std::optional<QString> errorMessage;
    };

    static constexpr std::chrono::milliseconds pause{150};

    ConnectionProviderFixture() {
        FakeCores::install();
        FakeNative::install();
        qputenv("FAKE_CORE_MARK", "from-the-client");
        checkServer.route(QStringLiteral("/generate_204"), [this] {
            ++checkRequests;
            return QHttpServerResponse(static_cast<QHttpServerResponder::StatusCode>(checkStatus));
        });
        const quint16 port = checkServer.listen(QHostAddress::LocalHost, 0);
        deployment.connectivityCheckUrl =
            QStringLiteral("http://127.0.0.1:%1/generate_204").arg(port);
    }

    ~ConnectionProviderFixture() override {
        provider.reset();
        // The cores die with their provider; let them go before the folder does, and let
        // gRPC hand back the answers it still owes before the process may end.
        (void)QTest::qWaitFor(
            [] {
                return FakeCores::runningCores().isEmpty() &&
                       GrpcXrayApiClient::callsInFlight() == 0;
            },
            5000);
    }

    // Short pauses, a poll of `poll` and this process's ports.
    static ConnectionProvider::Config config(
        std::chrono::milliseconds poll = std::chrono::hours(1)) {
        ConnectionProvider::Config made;
        made.timings = {pause, poll, std::chrono::seconds(3)};
        made.portRange = processPortRange();
        return made;
    }

    ConnectionProvider& make(ConnectMode mode = ConnectMode::vpn,
                             std::chrono::milliseconds poll = std::chrono::hours(1)) {
        return make(mode, config(poll));
    }
    ConnectionProvider& make(ConnectMode mode, ConnectionProvider::Config made) {
        preferences.writeConnectMode(mode);
        provider = std::make_unique<ConnectionProvider>(preferences, dll, adapters, deployment,
                                                        std::move(made));
        // Both halves of the connection notify the screens.
        const auto record = [this] {
            seen.push_back({provider->state(), provider->errorMessage()});
        };
        QObject::connect(provider.get(), &ConnectionProvider::changed, record);
        QObject::connect(&provider->locationMonitor(), &LocationMonitor::changed, record);
        QObject::connect(provider.get(), &ConnectionProvider::waiting,
                         [this](ConnectionProvider::ConnectWait wait) { onWait(wait); });
        return *provider;
    }

    // What happens at each wait of the connect sequence; a test may put its own in its place.
    std::function<void(ConnectionProvider::ConnectWait)> onWait =
        [this](ConnectionProvider::ConnectWait wait) { waitForServingCores(wait); };

    // A loaded machine may take longer than the shortened pause to bring the fakes up; the
    // connection then counts from the moment they serve, as it would with the real pause.
    void waitForServingCores(ConnectionProvider::ConnectWait wait) {
        using Wait = ConnectionProvider::ConnectWait;
        if (wait == Wait::adapterCount) {
            QFile::remove(libWin(QStringLiteral("fake_xray_started.json")));
            QFile::remove(libWin(QStringLiteral("fake_sing_box_started.json")));
        } else if (wait == Wait::settlePause) {
            const bool vpn = provider->tunControllerPort().has_value();
            (void)QTest::qWaitFor(
                [vpn] {
                    return FakeCores::started(libWin({}), QStringLiteral("fake_xray")) &&
                           (!vpn ||
                            FakeCores::started(libWin({}), QStringLiteral("fake_sing_box")));
                },
                10000);
        }
    }

    static VpnKeyPtr makeKey(const QStringList& titles) {
        auto key = std::make_shared<VpnKeyNew>();
        key->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        key->title = QStringLiteral("Test key");
        key->overrideSni = QStringLiteral("www.example.org");
        for (int i = 0; i < titles.size(); ++i) {
            auto server = std::make_shared<VlessStaticNew>();
            server->tag = QStringLiteral("tag-%1").arg(i);
            server->title = titles[i];
            server->address = QStringLiteral("192.0.2.%1").arg(i + 1);
            server->port = 443;
            server->uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
            server->publicKey = QStringLiteral("public-key");
            server->shortId = QStringLiteral("ab12");
            server->fingerprint = QStringLiteral("chrome");
            server->flow = QStringLiteral("xtls-rprx-vision");
            server->type = QStringLiteral("tcp");
            key->vlessStatics.append(server);
        }
        return key;
    }

    static VpnKeyPtr simpleKey() {
        return makeKey(
            {QStringLiteral("Germany"), QStringLiteral("Finland"), QStringLiteral("Russia 1")});
    }

    bool waitForState(ConnectionProviderState state, int ms = 10000) {
        return QTest::qWaitFor([&] { return provider->state() == state; }, ms);
    }

    // Connects and waits for the sequence to end, connected or not.
    void connectAndSettle(VpnKeyPtr key) {
        QCoro::waitFor(provider->connect(std::move(key)));
        (void)QTest::qWaitFor(
            [&] {
                return provider->state() == ConnectionProviderState::connect ||
                       provider->state() == ConnectionProviderState::disconnect;
            },
            10000);
    }

    // The states notified, consecutive repeats folded, from `from` on.
    std::vector<ConnectionProviderState> stateWalk(size_t from = 0) const {
        std::vector<ConnectionProviderState> walk;
        for (size_t i = from; i < seen.size(); ++i) {
            if (walk.empty() || walk.back() != seen[i].state) {
                walk.push_back(seen[i].state);
            }
        }
        return walk;
    }

    // The ids the fake helper library was asked to put into the job, in order.
    static QList<qint64> assignedPids() {
        QList<qint64> pids;
        for (const QString& call : FakeNative::calls()) {
            if (call.startsWith(QStringLiteral("AssignToJobObject "))) {
                pids.append(call.section(QLatin1Char(' '), 1).toLongLong());
            }
        }
        return pids;
    }

    static QStringList proxyCalls() {
        QStringList calls = FakeNative::calls();
        calls.removeIf(
            [](const QString& c) { return !c.startsWith(QStringLiteral("SetSystemProxy")); });
        return calls;
    }

    static QString libWin(const QString& name) {
        return TestEnv::dir() + QStringLiteral("/lib_win/") + name;
    }

    static QByteArray xrayCalls() {
        return TestEnv::readFile(libWin(QStringLiteral("fake_xray_calls.log")));
    }

    static void scriptXray(const QByteArray& json) {
        TestEnv::writeFile(QStringLiteral("lib_win/fake_xray.json"), json);
    }

    static nlohmann::json readJson(const QString& path) {
        return nlohmann::json::parse(TestEnv::readFile(path).toStdString(), nullptr, false);
    }

    static bool noCoreRuns() {
        return QTest::qWaitFor([] { return FakeCores::runningCores().isEmpty(); }, 5000);
    }

    Preferences preferences;
    Dll dll;
    NetAdapters adapters{std::nullopt};
    DeploymentSettings deployment;
    QHttpServer checkServer;
    int checkStatus = 204;
    int checkRequests = 0;
    std::unique_ptr<ConnectionProvider> provider;
    std::vector<Seen> seen;
};
