/*
 * Turns the deployment JSON file into a DeploymentSettings value. The path comes from the
 * environment or the program's folder, the file is read up to a size limit, and the bytes are
 * parsed and copied member by member through two helpers. A bad member costs only itself, while an
 * unreadable file or a text that is no JSON object fails the whole load.
 */
#include "core/deployment_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <nlohmann/json.hpp>

#include "platform/bounded_read.h"

namespace {

using json = nlohmann::json;

// An empty string in the file comes back as a present but empty value; an absent member, a null or
// a number gives nullopt.
std::optional<QString> textMember(const json& doc, const char* name) {
    auto it = doc.find(name);
    if (it == doc.end() || !it->is_string()) {
        return std::nullopt;
    }
    return QString::fromStdString(it->get<std::string>());
}

// Items of another type are dropped one by one, so ["a", 5, "b"] gives a and b. An absent list and
// an empty one look the same to the caller.
QStringList listMember(const json& doc, const char* name) {
    QStringList out;
    auto it = doc.find(name);
    if (it == doc.end() || !it->is_array()) {
        return out;
    }
    for (const auto& item : *it) {
        if (item.is_string()) {
            out.append(QString::fromStdString(item.get<std::string>()));
        }
    }
    return out;
}

}  // namespace

QString DeploymentSettings::defaultPath() {
    // A variable that is set but empty counts as unset.
    const QByteArray fromEnv = qgetenv("TALVOVPN_DEPLOYMENT");
    if (!fromEnv.isEmpty()) {
        return QString::fromLocal8Bit(fromEnv);
    }
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("deployment.json"));
}

DeploymentSettings DeploymentSettings::load() {
    // value_or drops the error, so a caller that needs the reason must use the overload with a
    // path.
    return load(defaultPath()).value_or(DeploymentSettings{});
}

Result<DeploymentSettings> DeploymentSettings::load(const QString& path) {
    const Result<QByteArray> file = BoundedRead::regularFile(path, fileLimit);
    if (!file && file.error().kind == ErrorKind::missing) {
        return failure(QStringLiteral("deployment settings not found"), ErrorKind::missing);
    }
    if (!file) {
        return failure(QStringLiteral("deployment settings: ") + file.error().text,
                       ErrorKind::refused);
    }
    return fromJsonText(file.value());
}

Result<DeploymentSettings> DeploymentSettings::fromJsonText(const QByteArray& text) {
    DeploymentSettings s;
    // With exceptions off, a syntax error yields a discarded value, which the check below turns
    // into a failure.
    const json doc = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false,
                                 /*ignore_comments=*/true);
    if (doc.is_discarded() || !doc.is_object()) {
        return failure(QStringLiteral("deployment settings are not a JSON object"));
    }
    s.baseUrls = listMember(doc, "baseUrls");
    s.listsSecretCode = textMember(doc, "listsSecretCode");
    s.qrSecretCode = textMember(doc, "qrSecretCode");
    s.versionCheckUrl = textMember(doc, "versionCheckUrl");
    s.appSecret = textMember(doc, "appSecret");
    s.reserveDownloadUrl = textMember(doc, "reserveDownloadUrl");
    s.updateServerHost = textMember(doc, "updateServerHost");
    s.updateServerPrivateKey = textMember(doc, "updateServerPrivateKey");
    s.updateServerHostKey = textMember(doc, "updateServerHostKey");
    s.installerPublisher = textMember(doc, "installerPublisher");
    s.subscriptionMirrorHosts = listMember(doc, "subscriptionMirrorHosts");
    s.defaultSni = textMember(doc, "defaultSni");
    s.connectivityCheckUrl = textMember(doc, "connectivityCheckUrl");
    s.buyKeyUrl = textMember(doc, "buyKeyUrl");
    s.purchasePageUrl = textMember(doc, "purchasePageUrl");
    s.controlPanelUrl = textMember(doc, "controlPanelUrl");
    s.supportChatUrl = textMember(doc, "supportChatUrl");
    s.telegramChannelUrl = textMember(doc, "telegramChannelUrl");
    s.privacyUrl = textMember(doc, "privacyUrl");
    s.termsOfUseUrl = textMember(doc, "termsOfUseUrl");
    s.faqUrl = textMember(doc, "faqUrl");
    s.supportContact = textMember(doc, "supportContact");
    s.maskingExampleSite = textMember(doc, "maskingExampleSite");
    return s;
}
