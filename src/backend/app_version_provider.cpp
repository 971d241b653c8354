/*
 * Asks the version service about the running program, keeps the three records of its answer and
 * derives from them which update offers apply. The constructor starts a first check and a timer
 * that repeats it, and each check replaces, clears or keeps the records together before it signals
 * the change. The store check runs beside it and only signals. Both are coroutines that may be
 * resumed after the provider is gone, so they hold a QPointer and test it before touching members.
 */
#include "backend/app_version_provider.h"

#include <QPointer>
#include <QUrl>
#include <stdexcept>

#include "core/app_info.h"
#include "core/deployment_settings.h"
#include "core/locale_custom.h"
#include "core/preferences.h"
#include "platform/bounded_http.h"
#include "platform/console.h"
#include "platform/http_client.h"

using json = nlohmann::json;

namespace {

// The three records of an answer, or the reason the answer is unusable.
struct Records {
    std::optional<AppVersion> current;
    std::optional<AppVersion> next;
    std::optional<AppVersion> old;
};

// Throws when the document or one of the three values has the wrong shape, which makes
// checkAppVersion clear all the records. An object that AppVersion::fromJson rejects does not
// throw: that record alone is none and the others are kept.
Records parseAnswer(const QByteArray& body) {
    const json doc = json::parse(body.begin(), body.end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        throw std::runtime_error("the answer is not a JSON object");
    }
    auto record = [&doc](const char* key) -> std::optional<AppVersion> {
        auto it = doc.find(key);
        if (it == doc.end() || it->is_null()) {
            return std::nullopt;
        }
        if (!it->is_object()) {
            throw std::runtime_error(std::string("\"") + key + "\" is neither an object nor null");
        }
        return AppVersion::fromJson(*it);
    };
    // Every value is checked before any record is taken, so a bad answer changes nothing.
    Records records;
    records.current = record("current_version");
    records.next = record("new_version");
    records.old = record("old_version");
    return records;
}

}  // namespace

AppVersionProvider::AppVersionProvider(Preferences& preferences, const DeploymentSettings& settings,
                                       QObject* parent)
    : AppVersionProvider(preferences, settings, Timings{}, parent) {}

AppVersionProvider::AppVersionProvider(Preferences& preferences, const DeploymentSettings& settings,
                                       Timings timings, QObject* parent)
    : QObject(parent),
      _preferences(preferences),
      _versionCheckUrl(settings.versionCheckUrl),
      _appSecret(settings.appSecret),
      _requestTimeout(timings.timeout) {
    initIsReseiveBetaVersion();
    // Runs inside the constructor up to its first wait. Without a configured address it even
    // finishes here and signals before anyone can be connected, so an owner must read the state
    // itself after construction.
    checkAppVersion();
    _checkStore();
    _checkTimer = std::make_unique<QTimer>();
    _checkTimer->setInterval(timings.interval);
    connect(_checkTimer.get(), &QTimer::timeout, this, [this] {
        checkAppVersion();
        _checkStore();
    });
    _checkTimer->start();
}

AppVersionProvider::~AppVersionProvider() {
    dispose();
}

// May be called more than once, and the destructor calls it again: the second time there is no
// timer left to stop. The flag stays set and silences checks that finish later.
void AppVersionProvider::dispose() {
    _isDisposed = true;
    if (_checkTimer) {
        _checkTimer->stop();
        _checkTimer.reset();
    }
}

void AppVersionProvider::_notify() {
    if (_isDisposed) {
        return;
    }
    Q_EMIT changed();
}

QCoro::Task<> AppVersionProvider::_checkStore() {
    QPointer<AppVersionProvider> self(this);
    co_await _updateChecker.check();
    if (self) {
        _notify();
    }
}

void AppVersionProvider::_clearRecords() {
    _currentVersion.reset();
    _newVersion.reset();
    _oldVersion.reset();
}

QCoro::Task<> AppVersionProvider::checkAppVersion() {
    QPointer<AppVersionProvider> self(this);
    const std::optional<QString> locale = _preferences.readLocale();
    // Anything but the English locale, a locale not yet saved included, asks for "ru".
    const char* lang = locale == LocaleCustom::enName ? "en" : "ru";

    QString error;
    std::optional<Records> records;
    if (!_versionCheckUrl) {
        error = QStringLiteral("no version check address is configured");
    } else {
        HttpRequest request{QUrl(*_versionCheckUrl)};
        request.headers = {{"Content-Type", "application/json"}};
        if (_appSecret) {
            request.headers.append({"X-App-Secret", _appSecret->toUtf8()});
        }
        nlohmann::ordered_json body;
        body["os"] = platformName.toStdString();
        body["version"] = AppInfo::version;
        body["lang"] = lang;
        // The limit covers the whole exchange, not only silence on the line.
        BoundedHttp::Limits limits;
        limits.whole = _requestTimeout;
        const Result<BoundedHttp::Answer> reply = co_await BoundedHttp::sendWithFreshClient(
            request, "POST", QByteArray::fromStdString(body.dump()), limits);
        // The provider may have been destroyed during the wait. Everything below uses its members,
        // so this test must come first.
        if (!self) {
            co_return;
        }

        // A timeout gets a text that names the limit, "no answer within 10000 ms" by default.
        if (!reply && reply.error().kind == ErrorKind::timeout) {
            error = QStringLiteral("no answer within %1 ms").arg(_requestTimeout.count());
        } else if (!reply) {
            error = reply.error().text;
        } else {
            const int status = reply.value().status;
            const QByteArray& answer = reply.value().body;
            qCInfo(talvoBackend).noquote()
                << QStringLiteral("Response.statusCode checkAppVersion: %1").arg(status);
            qCInfo(talvoBackend).noquote()
                << QStringLiteral("Response checkAppVersion: ") + QString::fromUtf8(answer);
            // A 404 is an error and clears the records. A 204 sets neither error nor records, so
            // those of the previous check stay. Only a 200 is parsed.
            if (status < 200 || status > 299) {
                error = QStringLiteral("status %1").arg(status);
            } else if (status == 200) {
                try {
                    records = parseAnswer(answer);
                } catch (const std::exception& e) {
                    error = QString::fromUtf8(e.what());
                }
            }
        }
    }

    if (!error.isEmpty()) {
        qCInfo(talvoBackend).noquote() << QStringLiteral("ERROR: checkAppVersion: ") + error;
        // A failed check also drops what earlier ones found, so the three questions below all turn
        // false until a check succeeds again.
        _clearRecords();
    } else if (records) {
        _currentVersion = std::move(records->current);
        _newVersion = std::move(records->next);
        _oldVersion = std::move(records->old);
    }
    _notify();
}

// A forbidden version counts only when the new record has a download address; without one this is
// false.
bool AppVersionProvider::isForbiddenVersion() const {
    return _currentVersion && _currentVersion->isForbidden && _newVersion &&
           !_newVersion->downloadUrls.isEmpty();
}

bool AppVersionProvider::hasOptionalUpdate() const {
    if (!_currentVersion || !_newVersion) {
        return false;
    }
    const bool hasUrl = !_newVersion->downloadUrls.isEmpty();
    // A stable new version with an address is enough. A beta needs more: the user's consent, a
    // current record that says a beta exists, and a new record marked as beta.
    return (_newVersion->isStable && hasUrl) ||
           (_receiveBetaVersion && _currentVersion->hasBeta && _newVersion->isBeta && hasUrl);
}

bool AppVersionProvider::hasReverseToStable() const {
    return _currentVersion && _currentVersion->isBeta && _oldVersion &&
           !_oldVersion->downloadUrls.isEmpty();
}

void AppVersionProvider::changeIsReseiveBetaVersion(bool value) {
    if (value == _receiveBetaVersion) {
        return;
    }
    // The value is set and saved before the signal, so a listener that reads it back sees the new
    // one. No new request is needed, as hasOptionalUpdate() works from the records already held.
    _receiveBetaVersion = value;
    _preferences.writeIsReceiveBetaVersion(value);
    _notify();
}

// Only loads the saved value, without a signal.
void AppVersionProvider::initIsReseiveBetaVersion() {
    _receiveBetaVersion = _preferences.readIsReceiveBetaVersion();
}
