#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "platform/result.h"

// Every address, access code, host key and publisher name the program talks to or checks.
// Nothing here is built in: the values come from deployment.json, read once at start.
// No value is ever written to a log, the console or the screen.
class DeploymentSettings {
public:
    QStringList baseUrls;
    std::optional<QString> listsSecretCode;
    std::optional<QString> qrSecretCode;
    std::optional<QString> versionCheckUrl;
    std::optional<QString> appSecret;
    std::optional<QString> reserveDownloadUrl;
    std::optional<QString> updateServerHost;
    std::optional<QString> updateServerPrivateKey;
    std::optional<QString> updateServerHostKey;
    std::optional<QString> installerPublisher;
    QStringList subscriptionMirrorHosts;
    std::optional<QString> defaultSni;
    std::optional<QString> connectivityCheckUrl;
    std::optional<QString> buyKeyUrl;
    std::optional<QString> purchasePageUrl;
    std::optional<QString> controlPanelUrl;
    std::optional<QString> supportChatUrl;
    std::optional<QString> telegramChannelUrl;
    std::optional<QString> privacyUrl;
    std::optional<QString> termsOfUseUrl;
    std::optional<QString> faqUrl;
    std::optional<QString> supportContact;
    std::optional<QString> maskingExampleSite;

    // The file named by TALVOVPN_DEPLOYMENT, else deployment.json next to the executable.
    static QString defaultPath();

    // Larger files are refused: settings are a few kilobytes.
    static constexpr qint64 fileLimit = 1024 * 1024;

    // Reads the file. Its failure never quotes a value; its kind tells a file that is there but
    // was not read (`refused`: too large, not a regular file) from a `missing` one.
    [[nodiscard]] static Result<DeploymentSettings> load(const QString& path);
    // The file at defaultPath(); empty settings when it cannot be read.
    static DeploymentSettings load();

    // Parses the JSON text (comments allowed). Members of the wrong type are left absent.
    [[nodiscard]] static Result<DeploymentSettings> fromJsonText(const QByteArray& text);
};
