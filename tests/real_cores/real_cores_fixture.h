#pragma once

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QTest>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "cli/cli_process.h"
#include "core/preferences.h"
#include "fakes/fake_http_server.h"
#include "fakes/reality_server.h"
#include "support/fake_cores.h"
#include "support/test_env.h"

// The client's own programs on the real cores, against real VLESS + REALITY servers on
// 127.0.0.1, with the product's helper library setting the desktop's proxy in a scratch home.
class RealCoresFixture : public testing::Test {
protected:
    using json = nlohmann::ordered_json;

    void SetUp() override {
        if (const QString why = RealityServer::unavailable(); !why.isEmpty()) {
            GTEST_SKIP() << why.toStdString();
        }
        RealityServer::installCores();
        QFile::copy(QStringLiteral(TALVO_BIN_DIR "/lib_win/libtalvovpn.so"),
                    QStringLiteral("lib_win/libtalvovpn.so"));
        check.listen();
        // Not deployment.json, which runCli writes for itself.
        deploymentPath = TestEnv::writeFile(
            QStringLiteral("connect-deployment.json"),
            QByteArray::fromStdString(json{
                {"connectivityCheckUrl", check.url(QStringLiteral("/generate_204")).toStdString()}}
                                          .dump()));
    }

    // Starts servers of these names (the first two over TCP with Vision, every third over
    // XHTTP), all with the same mask, each answering the connectivity probe 60 ms later than
    // the one before, and stores one key of them all. Gives the key's id.
    QString startServersAndStoreKey(const QStringList& names,
                                    const QString& sni = QStringLiteral("www.talvo.test")) {
        QStringList links;
        for (qsizetype i = 0; i < names.size(); ++i) {
            RealityServer::Options options;
            options.name = names[i];
            options.sni = sni;
            options.transport =
                i % 3 == 2 ? RealityServer::Transport::xhttp : RealityServer::Transport::tcpVision;
            options.checkDelayMs = int(i) * 60;
            placeServer(options);
            servers.push_back(std::make_unique<RealityServer>(options));
            const QString why = servers.back()->start();
            EXPECT_TRUE(why.isEmpty()) << why.toStdString();
            links << servers.back()->link();
        }
        const CliRun added =
            runCli({QStringLiteral("keys"), QStringLiteral("add"), QStringLiteral("-"),
                    QStringLiteral("--title"), QStringLiteral("Real")},
                   links.join(QLatin1Char('\n')).toUtf8());
        EXPECT_EQ(added.exitCode, 0) << added.err.toStdString();
        return added.out.trimmed();
    }

    // Where a case puts its servers: on 127.0.0.1 unless it says otherwise.
    virtual void placeServer(RealityServer::Options& /*options*/) {}

    // The desktop proxy settings the helper library writes, read back the way a browser does.
    static QProcessEnvironment desktop() {
        QProcessEnvironment env;
        env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
        env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
        return env;
    }
    static QString gsetting(const QString& schema, const QString& key) {
        QProcess gsettings;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(desktop());
        gsettings.setProcessEnvironment(env);
        gsettings.start(QStringLiteral("gsettings"), {QStringLiteral("get"), schema, key});
        gsettings.waitForFinished(10000);
        return QString::fromUtf8(gsettings.readAllStandardOutput()).trimmed();
    }
    // The HTTP proxy the desktop points at, or none while it points nowhere.
    static std::optional<QNetworkProxy> desktopProxy() {
        if (gsetting(QStringLiteral("org.gnome.system.proxy"), QStringLiteral("mode")) !=
            QStringLiteral("'manual'")) {
            return std::nullopt;
        }
        QString host =
            gsetting(QStringLiteral("org.gnome.system.proxy.http"), QStringLiteral("host"));
        host.remove(QLatin1Char('\''));
        const int port =
            gsetting(QStringLiteral("org.gnome.system.proxy.http"), QStringLiteral("port")).toInt();
        return QNetworkProxy(QNetworkProxy::HttpProxy, host, quint16(port));
    }

    // The name of the server that carried a request through the desktop's proxy, or what went
    // wrong. The address is never reached: every server hands all it carries to its echo.
    QString carrier() {
        const std::optional<QNetworkProxy> proxy = desktopProxy();
        if (!proxy) {
            return QStringLiteral("(no desktop proxy)");
        }
        QNetworkAccessManager manager;
        manager.setProxy(*proxy);
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:9/who")));
        request.setTransferTimeout(10000);
        std::unique_ptr<QNetworkReply> reply(manager.get(request));
        if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 15000)) {
            return QStringLiteral("(no answer)");
        }
        if (reply->error() != QNetworkReply::NoError) {
            return QStringLiteral("(") + reply->errorString() + QStringLiteral(")");
        }
        return QString::fromUtf8(reply->readAll()).trimmed();
    }

    std::unique_ptr<ConnectRun> connect(const QString& id, const QStringList& more = {}) {
        return std::make_unique<ConnectRun>(QStringList{id} + more, deploymentPath, QStringList(),
                                            desktop());
    }

    // The title of the server with this tag in a locations event.
    static QString titleOf(const json& locations, const json& tag) {
        for (const json& server : locations["servers"]) {
            if (server["tag"] == tag) {
                return QString::fromStdString(server["title"].get<std::string>());
            }
        }
        return {};
    }

    static bool isLocations(const json& e) { return e["event"] == "locations"; }

    // Every server has a measured delay that is no fixed number a script would give.
    static bool allMeasured(const json& e) {
        if (!isLocations(e) || e["servers"].empty()) {
            return false;
        }
        for (const json& server : e["servers"]) {
            if (!server["ping"].is_number() || server["ping"] <= 0 || server["ping"] > 5000) {
                return false;
            }
        }
        return true;
    }

    FakeHttpServer check{FakeHttpServer::Scheme::http, [](const FakeHttpServer::Request&) {
                             return FakeHttpServer::Reply::of(204, {});
                         }};
    QString deploymentPath;
    std::vector<std::unique_ptr<RealityServer>> servers;
};
