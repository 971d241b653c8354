#pragma once

#include <gtest/gtest.h>

#include <QTest>
#include <QUuid>
#include <memory>

#include "connection/connection_provider.h"
#include "connection/net_adapters.h"
#include "core/deployment_settings.h"
#include "core/preferences.h"
#include "core/service_domains.h"
#include "fakes/fake_http_server.h"
#include "fakes/fake_native/fake_native_files.h"
#include "fakes/test_tls.h"
#include "keys/vpn_keys_provider.h"
#include "models/app_state.h"
#include "platform/dll.h"
#include "support/fake_cores.h"
#include "support/process_ports.h"
#include "support/vless_link.h"

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

// The models the key page and the QR transfer work with: the app state with its backend on
// a loopback server, the key list, and a connection that can be held in its settling pause.
// The service's domain is "talvo.example": its links are fetched at the mirror 127.0.0.1,
// others at their own host.
class ModelsFixture : public testing::Test {
protected:
    ModelsFixture() {
        FakeNative::install();
        TestTls::trustInThisProcess();
        ServiceDomains::domains = {QStringLiteral("talvo.example")};
        backend.listen();
        // Nothing answers there: a held connection never gets as far as checking.
        settings.connectivityCheckUrl =
            FakeHttpServer::refusedBaseUrl(FakeHttpServer::Scheme::http) +
            QStringLiteral("/generate_204");
        subscriptions.listen();
        const QString base = backend.url(QStringLiteral("/api/"));
        Api::Limits limits;
        limits.qrCall = std::chrono::milliseconds(1500);
        appState = std::make_unique<AppState>(
            Api::Config{{base}, QStringLiteral("lists-code"), QStringLiteral("qr-code")}, limits,
            preferences, dll);
        VpnKeyImport::Config config;
        config.subscriptionMirrorHosts = {QStringLiteral("127.0.0.1")};
        config.defaultSni = QStringLiteral("default.example");
        config.fetchLimit = std::chrono::milliseconds(1500);
        keys = std::make_unique<VpnKeysProvider>(preferences, VpnKeyImport(config));
        EXPECT_TRUE(QTest::qWaitFor([this] { return keys->isLoaded(); }, 5000));
        connection = std::make_unique<ConnectionProvider>(preferences, dll, adapters, settings);
    }

    ~ModelsFixture() override {
        connection.reset();
        (void)QTest::qWaitFor([] { return FakeCores::runningCores().isEmpty(); }, 5000);
        ServiceDomains::domains.clear();
    }

    static QString link(const QString& title = QStringLiteral("Finland 1")) {
        return VlessLink{.title = title}.text();
    }
    static QString base64(const QString& text) {
        return QString::fromLatin1(text.toUtf8().toBase64());
    }
    // A subscription link of the service (fetched at the mirror) or of someone else.
    QString ownLink(const QString& path = QStringLiteral("/own")) const {
        return QStringLiteral("https://sub.talvo.example:%1%2").arg(subscriptions.port()).arg(path);
    }
    QString foreignLink(const QString& path = QStringLiteral("/foreign")) const {
        return QStringLiteral("https://127.0.0.1:%1%2").arg(subscriptions.port()).arg(path);
    }
    // Every subscription answers these servers unless a test says otherwise.
    void serveSubscriptions(const QString& content) {
        subscriptions.setHandler([content](const FakeHttpServer::Request&) {
            FakeHttpServer::Reply reply = FakeHttpServer::Reply::of(200, content.toUtf8());
            reply.contentType = "text/plain";
            return reply;
        });
    }

    // A stored key, as the list holds it.
    VpnKeyPtr storedKey(const QString& text, const QString& title = QStringLiteral("Stored")) {
        auto key = QCoro::waitFor(keys->import().extractFrom(text));
        EXPECT_TRUE(key);
        key->title = title;
        keys->addKey(key);
        return key;
    }

    // Connects `key` and holds the connection in its settling pause, so that it stays the
    // connected key in state `connecting`.
    void holdConnected(const VpnKeyPtr& key) {
        FakeCores::install();
        preferences.writeConnectMode(ConnectMode::proxy);
        ConnectionProvider::Config held;
        held.timings.pause = std::chrono::hours(1);
        held.portRange = processPortRange();
        connection =
            std::make_unique<ConnectionProvider>(preferences, dll, adapters, settings, held);
        QCoro::waitFor(connection->connect(key));
        ASSERT_NE(connection->state(), ConnectionProviderState::disconnect);
        ASSERT_EQ(connection->currentKey(), key);
    }

    FakeHttpServer backend{FakeHttpServer::Scheme::http};
    FakeHttpServer subscriptions{FakeHttpServer::Scheme::https};
    DeploymentSettings settings;
    Preferences preferences;
    Dll dll;
    NetAdapters adapters{std::nullopt};
    std::unique_ptr<AppState> appState;
    std::unique_ptr<VpnKeysProvider> keys;
    std::unique_ptr<ConnectionProvider> connection;
};
