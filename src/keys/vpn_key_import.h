#pragma once

#include <QString>
#include <QStringList>
#include <chrono>

#include <qcoro/qcorotask.h>

#include "keys/vpn_key_new.h"

class DeploymentSettings;

// Turns what the user supplies into a key: a subscription link (fetched), one or more
// "vless://" links, or a base64 block of them. Nothing here shows or logs anything; a text
// that gives no key gives none, and each caller decides what that means.
class VpnKeyImport {
public:
    // The longest a subscription request may take, per mirror host or for a direct fetch.
    static constexpr std::chrono::seconds subscriptionFetchLimit{5};
    // Content at least this long is parsed on a worker thread: ten thousand links take about
    // a tenth of a second, too long to hold the window still.
    static constexpr qsizetype workerThreshold = 64 * 1024;

    struct Config {
        // Hosts at which the service's own subscription links are fetched, in order. Only the
        // host of the link is replaced; its scheme, port, path, query and fragment stay. While
        // there are none, every link is fetched at its own host.
        QStringList subscriptionMirrorHosts;
        // The SNI of a key whose first link names none.
        QString defaultSni;
        // Tests shorten it; everyone else keeps the default.
        std::chrono::milliseconds fetchLimit = subscriptionFetchLimit;
    };
    static Config configFrom(const DeploymentSettings& settings);

    explicit VpnKeyImport(Config config);

    // A new key with a fresh id and fresh server tags and an empty title, or none.
    QCoro::Task<std::shared_ptr<VpnKeyNew>> extractFrom(QString text) const;

    // The key a fetched or pasted content gives, without any network: what extractFrom does
    // once it has the content. Safe to call on any thread.
    static std::shared_ptr<VpnKeyNew> keyFromContent(const QString& content,
                                                     std::optional<QString> subscriptionLink,
                                                     const QString& defaultSni);

    // One server from one "vless://" link, or none.
    static std::shared_ptr<VlessStaticNew> fromStaticLink(const QString& link);

    // True when the text names one of the service's domains, or while the list is empty.
    static bool isTalvoKey(const QString& text);

    const Config& config() const { return _config; }

private:
    static QCoro::Task<std::optional<QString>> _fetchSubscription(QString link, Config config);
    static QCoro::Task<std::shared_ptr<VpnKeyNew>> _keyFromContentOffThread(
        QString content, std::optional<QString> subscriptionLink, QString defaultSni);

    Config _config;
};
