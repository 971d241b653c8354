/*
 * Sends the backend's requests as JSON POSTs to at most three base addresses and turns each HTTP
 * reply into a status with its decoded body. The domain and SNI lists go through the addresses in
 * order until one replies, while the QR calls ask all of them at once and take the first reply,
 * kept in a shared FirstAnswer. An empty secret code ends a call before anything is sent. A call
 * may outlive its Api, so it copies the settings into its own frame before the first wait and
 * touches members later only while the shared alive flag is true.
 */
#include "backend/api.h"

#include <QPointer>
#include <QTimer>

#include "backend/first_answer.h"
#include "core/deployment_settings.h"
#include "platform/console.h"
#include "platform/http.h"
#include "platform/signal_wait.h"

namespace {

// Also bounds the sequential calls: with the default 10 seconds per attempt, getAllowedDomains
// gives up after about 30 seconds.
constexpr qsizetype maxAddresses = 3;

}  // namespace

Api::Config Api::configFrom(const DeploymentSettings& settings) {
    return Config{settings.baseUrls, settings.listsSecretCode.value_or(QString()),
                  settings.qrSecretCode.value_or(QString())};
}

Api::Api(Config config, QObject* parent) : Api(std::move(config), Limits{}, parent) {}

Api::Api(Config config, Limits limits, QObject* parent)
    : QObject(parent), _config(std::move(config)), _limits(limits) {}

// Drops at most one slash from each side: "host/" and "/x/" give "host/x/", but "host//" and "/x/"
// give "host//x/". The path's closing slash stays.
QUrl Api::joinUrl(const QString& base, const QString& path) {
    QString left = base;
    QString right = path;
    if (left.endsWith(QLatin1Char('/'))) {
        left.chop(1);
    }
    if (right.startsWith(QLatin1Char('/'))) {
        right.remove(0, 1);
    }
    return QUrl(left + QLatin1Char('/') + right);
}

HttpRequest Api::_request(const QUrl& url) {
    HttpRequest request(url);
    request.headers = {{"Accept", "application/json"}, {"Content-Type", "application/json"}};
    return request;
}

QByteArray Api::_body(std::initializer_list<std::pair<const char*, QString>> members) {
    // The backend reads the members in this order, so the object keeps it.
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    for (const auto& [name, value] : members) {
        body[name] = value.toStdString();
    }
    return QByteArray::fromStdString(body.dump());
}

ApiAnswer Api::toApiAnswer(const BoundedHttp::Answer& answer) {
    // With exceptions turned off, a body that is not JSON, an empty one included, comes back as a
    // discarded value. Null replaces it, so callers cannot tell such a body from a literal null.
    nlohmann::json data =
        nlohmann::json::parse(answer.body.begin(), answer.body.end(), nullptr, false);
    if (data.is_discarded()) {
        data = nullptr;
    }
    return ApiAnswer{answer.status, std::move(data)};
}

QString Api::consoleText(const ApiAnswer& answer) {
    // The body goes in last, so a "%1" inside it is not taken for a place marker.
    return QStringLiteral("%1 %2")
        .arg(answer.status)
        .arg(QString::fromStdString(answer.data.dump()));
}

// Five addresses count as 3 and none as 0; with 0 the sequential calls give none at once.
qsizetype Api::_addressCount(const Config& config) {
    return std::min(config.baseUrls.size(), maxAddresses);
}

Api::~Api() {
    *_alive = false;
    // The flag must already be false here: abort() may resume getAllowedSni while this destructor
    // still runs, when a QPointer to this object is not yet null.
    _client->abort();
}

QCoro::Task<std::optional<ApiAnswer>> Api::getAllowedDomains(Config config) {
    return getAllowedDomains(std::move(config), Limits{});
}

QCoro::Task<std::optional<ApiAnswer>> Api::getAllowedDomains(Config config, Limits limits) {
    if (config.listsSecretCode.isEmpty()) {
        co_return std::nullopt;
    }
    const QByteArray body = _body({{"secret_code", config.listsSecretCode}});
    for (qsizetype i = 0; i < _addressCount(config); ++i) {
        BoundedHttp::Limits httpLimits;
        httpLimits.whole = limits.domainsAttempt;
        const auto result = co_await BoundedHttp::sendWithFreshClient(
            _request(joinUrl(config.baseUrls[i], allowedDomainPath)), "POST", body, httpLimits);
        // Any HTTP status ends the search, so a 500 from the first address is returned and the
        // second is not asked. Only a request without an answer moves on.
        if (result) {
            ApiAnswer answer = toApiAnswer(result.value());
            qCDebug(talvoBackend).noquote() << "test response: " + consoleText(answer);
            co_return answer;
        }
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<ApiAnswer>> Api::getAllowedSni() {
    const QPointer<Api> self(this);
    const std::shared_ptr<bool> alive = _alive;
    const Config config = _config;
    const Limits limits = _limits;
    if (config.listsSecretCode.isEmpty()) {
        co_return std::nullopt;
    }
    const QByteArray body = _body({{"secret_code", config.listsSecretCode}});
    BoundedHttp::Limits httpLimits;
    httpLimits.sending = limits.sniSending;
    httpLimits.receiving = limits.sniReceiving;
    _baseUrlIndex = 0;
    while (*alive && self->_baseUrlIndex < _addressCount(config)) {
        const QUrl url = joinUrl(config.baseUrls[self->_baseUrlIndex], allowedSniPath);
        // A reference of its own keeps the client alive through the wait, even if the Api and its
        // member go away meanwhile.
        const std::shared_ptr<HttpClient> client = self->_client;
        const auto result = co_await client->send(_request(url), "POST", body, httpLimits);
        if (result) {
            co_return toApiAnswer(result.value());
        }
        qCDebug(talvoBackend).noquote() << "SNIS RESPONSE: " + result.error().text;
        if (*alive) {
            ++self->_baseUrlIndex;
        }
    }
    co_return std::nullopt;
}

// {"snis": ["a", 5, "b"]} gives "a" and "b". An empty list is a success with no names, not a
// failure.
Result<QStringList> Api::allowedSnisFrom(const nlohmann::json& body) {
    if (!body.is_object()) {
        return failure(QStringLiteral("the answer is not a JSON object"));
    }
    const auto snis = body.find("snis");
    if (snis == body.end() || !snis->is_array()) {
        return failure(QStringLiteral("no list under \"snis\""));
    }
    QStringList out;
    for (const auto& item : *snis) {
        if (item.is_string()) {
            out.append(QString::fromStdString(item.get<std::string>()));
        }
    }
    return out;
}

QCoro::Task<std::optional<ApiAnswer>> Api::newQrConnect(QString qrSec) {
    return _race(newQrConnectPath, std::move(qrSec));
}

QCoro::Task<std::optional<ApiAnswer>> Api::getQrConnect(QString qrSec) {
    return _race(getQrConnectPath, std::move(qrSec));
}

QCoro::Task<std::optional<ApiAnswer>> Api::_race(QString path, QString qrSec) {
    const Config config = _config;
    const std::chrono::milliseconds limit = _limits.qrCall;
    if (config.qrSecretCode.isEmpty()) {
        co_return std::nullopt;
    }
    const QByteArray body = _body({{"qr_sec", qrSec}, {"secret_code", config.qrSecretCode}});
    // Shared with every attempt, because a slow one may still offer its answer after this frame
    // has ended.
    auto first = std::make_shared<FirstAnswer>();
    for (qsizetype i = 0; i < _addressCount(config); ++i) {
        // Started and left running: a later answer lands in `first` and changes nothing.
        _raceAttempt(first, joinUrl(config.baseUrls[i], path), body, limit);
    }
    // The call ends at its limit even when every request failed sooner.
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    // The frame holding the timer does not end inside the timer's signal: the wait below
    // resumes from the event loop.
    QObject::connect(&deadline, &QTimer::timeout, first.get(), &FirstAnswer::settle);
    deadline.start(limit);
    // If an answer has already settled the race, the signal is past and waiting for it would miss
    // it.
    if (!first->isSettled()) {
        // Ends with this Api too, so the frame and what it holds do not wait out the limit
        // after the service's client has gone.
        co_await SignalWait(this, first.get(), &FirstAnswer::settled);
    }
    co_return first->answer();
}

// Static and given copies, so it needs no living Api. A failed request offers nothing and so
// cannot end the race for the other addresses.
QCoro::Task<void> Api::_raceAttempt(std::shared_ptr<FirstAnswer> first, QUrl url, QByteArray body,
                                    std::chrono::milliseconds limit) {
    BoundedHttp::Limits httpLimits;
    httpLimits.whole = limit;
    const auto result =
        co_await BoundedHttp::sendWithFreshClient(_request(url), "POST", body, httpLimits);
    if (result) {
        first->offer(toApiAnswer(result.value()));
    }
}
