#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <memory>
#include <nlohmann/json.hpp>

#include "backend/app_version_provider.h"
#include "connection/connection_provider.h"
#include "connection/net_adapters.h"
#include "core/deployment_settings.h"
#include "core/preferences.h"
#include "fakes/fake_http_server.h"
#include "fakes/fake_native/fake_native_files.h"
#include "fakes/test_tls.h"
#include "keys/vpn_keys_provider.h"
#include "models/app_state.h"
#include "models/model_registry.h"
#include "platform/dll.h"
#include "ui/app_window.h"
#include "ui/my_app.h"
#include "ui/navigator.h"

// The real root screen in the program's fixed window, over the four models, with the fake
// helper library and a version-check server on loopback whose answer each test chooses.
class ScreenFixture : public testing::Test {
protected:
    using json = nlohmann::json;

    static json version(const char* number, json flags = json::object()) {
        json record = {
            {"version", number},      {"os", "windows"},       {"download_urls", json::array()},
            {"is_stable", true},      {"has_beta", false},     {"is_beta", false},
            {"is_forbidden", false},  {"is_undesired", false}, {"is_deprecated", false},
            {"user_message", nullptr}};
        record.update(flags);
        return record;
    }

    ScreenFixture() {
        FakeNative::install();
        // Installers come over HTTPS only.
        TestTls::trustInThisProcess();
        versionServer.setHandler([this](const FakeHttpServer::Request&) {
            return FakeHttpServer::Reply::of(200, QByteArray::fromStdString(versionAnswer.dump()));
        });
        versionServer.listen();
        downloads.listen();
        settings.versionCheckUrl = versionServer.url(QStringLiteral("/api/app_version/check"));
        settings.appSecret = QStringLiteral("secret");
        settings.faqUrl = QStringLiteral("https://faq.example.net/faq");
        settings.buyKeyUrl = QStringLiteral("https://bot.example.net/buy");
    }

    ~ScreenFixture() override {
        window.reset();
        registry.reset();
    }

    // Whether the window is shown before its screens are put in, as the window program does.
    enum class Order { screensFirst, windowFirst };

    // Builds the window; `answer` is what the version check says from then on.
    MyApp& open(json answer = {{"current_version", version("1.4.7")}},
                Order order = Order::screensFirst) {
        versionAnswer = std::move(answer);
        registry = std::make_unique<ModelRegistry>(settings, preferences, dll, adapters, keys,
                                                   connectionConfig);
        window = std::make_unique<AppWindow>();
        if (order == Order::windowFirst) {
            window->show();
        }
        app = new MyApp(*registry, settings, dll);
        window->setRootScreen(app);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return *app;
    }

    // Until the version check has answered once.
    bool versionChecked() {
        return QTest::qWaitFor([this] { return versionServer.repliesSent > 0; }, 10000) &&
               QTest::qWaitFor(
                   [this] { return registry->appVersionProvider().currentVersion().has_value(); },
                   10000);
    }

    // The widget that a click at `widget`'s centre reaches.
    QWidget* topmostAt(QWidget* widget) const {
        const QPoint centre = widget->mapTo(window.get(), widget->rect().center());
        return window->childAt(centre);
    }

    // A click at the centre of `widget`, delivered through the window as a user's click is,
    // to whatever is on top there.
    void click(QWidget* widget) const {
        QWidget* top = widget->window();
        QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {},
                          widget->mapTo(top, widget->rect().center()));
    }

    json versionAnswer;
    FakeHttpServer versionServer{FakeHttpServer::Scheme::http};
    FakeHttpServer downloads{FakeHttpServer::Scheme::https};
    DeploymentSettings settings;
    Preferences preferences;
    Dll dll;
    NetAdapters adapters{std::nullopt};
    // The service's links (all links, while the domain list is empty) are fetched at this host.
    VpnKeysProvider keys{preferences,
                         VpnKeyImport(VpnKeyImport::Config{{QStringLiteral("127.0.0.1")}, {}})};
    // What the connection of the next open() is made with.
    ConnectionProvider::Config connectionConfig;
    std::unique_ptr<ModelRegistry> registry;
    std::unique_ptr<AppWindow> window;
    MyApp* app = nullptr;
};
