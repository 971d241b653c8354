#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "backend/api_answer.h"
#include "platform/bounded_http.h"
#include "platform/http.h"
#include "platform/http_client.h"

class DeploymentSettings;
class FirstAnswer;

// The service's backend: its list of key domains, its list of allowed SNI names, and the two
// steps of the QR key transfer. Every operation gives the HTTP answer of any status, or none
// when no address answered; nothing here shows, logs to the file or throws.
class Api : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds domainsAttemptLimit{10};
    static constexpr std::chrono::seconds sniSendingLimit{5};
    static constexpr std::chrono::seconds sniReceivingLimit{10};
    static constexpr std::chrono::seconds qrCallLimit{10};

    static inline const QString allowedDomainPath = QStringLiteral("/get_allowed_domain/");
    static inline const QString allowedSniPath = QStringLiteral("/get_allowed_sni/");
    static inline const QString newQrConnectPath = QStringLiteral("/new_qr_connect/");
    static inline const QString getQrConnectPath = QStringLiteral("/get_qr_connect/");

    // The deployment values the requests need. An empty code means the setting is absent:
    // requests that need it are not sent and give none.
    struct Config {
        QStringList baseUrls;  // primary first, then the reserves; only the first three count
        QString listsSecretCode;
        QString qrSecretCode;
    };
    static Config configFrom(const DeploymentSettings& settings);

    // The waits above.
    struct Limits {
        std::chrono::milliseconds domainsAttempt = domainsAttemptLimit;
        std::chrono::milliseconds sniSending = sniSendingLimit;
        std::chrono::milliseconds sniReceiving = sniReceivingLimit;
        std::chrono::milliseconds qrCall = qrCallLimit;
    };

    explicit Api(Config config, QObject* parent = nullptr);
    Api(Config config, Limits limits, QObject* parent = nullptr);
    // Ends the requests of its own client still under way, so every caller waiting for one
    // resumes with none instead of waiting forever.
    ~Api() override;

    // The QR access code.
    const QString& secretCode() const { return _config.qrSecretCode; }
    // The base address the allowed-SNI request uses; back to 0 on every call.
    int baseUrlIndex() const { return _baseUrlIndex; }

    // The base addresses one after another; the next only after no answer came.
    static QCoro::Task<std::optional<ApiAnswer>> getAllowedDomains(Config config);
    static QCoro::Task<std::optional<ApiAnswer>> getAllowedDomains(Config config, Limits limits);
    // The same through the long-lived client.
    QCoro::Task<std::optional<ApiAnswer>> getAllowedSni();
    // The texts under "snis" of that call's answer (other entries skipped), or why the answer
    // holds no such list.
    [[nodiscard]] static Result<QStringList> allowedSnisFrom(const nlohmann::json& body);
    // All base addresses at once; the first answer within the call's limit wins.
    QCoro::Task<std::optional<ApiAnswer>> newQrConnect(QString qrSec);
    QCoro::Task<std::optional<ApiAnswer>> getQrConnect(QString qrSec);

    // What every call gives for an HTTP answer: the body read as JSON (null when it is not).
    static ApiAnswer toApiAnswer(const BoundedHttp::Answer& answer);
    // The answer as the developer console shows it.
    static QString consoleText(const ApiAnswer& answer);

    // The base address followed by the path with one slash between them.
    static QUrl joinUrl(const QString& base, const QString& path);

private:
    static HttpRequest _request(const QUrl& url);
    static QByteArray _body(std::initializer_list<std::pair<const char*, QString>> members);
    static qsizetype _addressCount(const Config& config);
    QCoro::Task<std::optional<ApiAnswer>> _race(QString path, QString qrSec);
    static QCoro::Task<void> _raceAttempt(std::shared_ptr<FirstAnswer> first, QUrl url,
                                          QByteArray body, std::chrono::milliseconds limit);

    Config _config;
    Limits _limits;
    int _baseUrlIndex = 0;
    // False once the destructor runs: a request it ended must not start the next address.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    // The long-lived client of the allowed-SNI request.
    std::shared_ptr<HttpClient> _client = Http::client();
};
