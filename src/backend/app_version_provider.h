#pragma once

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <memory>
#include <optional>

#include "backend/app_version.h"
#include "backend/google_play_update_checker.h"

class Preferences;
class DeploymentSettings;

// Asks the version-check service about the running version at start and every 15 minutes, and
// holds the last answer for the forbidden-version layer, the update banner and the settings.
class AppVersionProvider : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds checkInterval{900};
    static constexpr std::chrono::seconds requestTimeout{10};
    static inline const QString platformName = QStringLiteral("windows");

    // The check's period and the limit of its request.
    struct Timings {
        std::chrono::milliseconds interval = checkInterval;
        std::chrono::milliseconds timeout = requestTimeout;
    };

    // Starts reading the beta flag, the first check, the store check and the check timer.
    AppVersionProvider(Preferences& preferences, const DeploymentSettings& settings,
                       QObject* parent = nullptr);
    AppVersionProvider(Preferences& preferences, const DeploymentSettings& settings,
                       Timings timings, QObject* parent = nullptr);
    ~AppVersionProvider() override;

    const std::optional<AppVersion>& currentVersion() const { return _currentVersion; }
    const std::optional<AppVersion>& newVersion() const { return _newVersion; }
    const std::optional<AppVersion>& oldVersion() const { return _oldVersion; }
    bool receiveBetaVersion() const { return _receiveBetaVersion; }
    bool isDisposed() const { return _isDisposed; }
    GooglePlayUpdateChecker& updateChecker() { return _updateChecker; }

    // One check; completes once the answer (or the failure) has been applied.
    QCoro::Task<> checkAppVersion();

    bool isForbiddenVersion() const;
    bool hasOptionalUpdate() const;
    bool hasReverseToStable() const;

    void changeIsReseiveBetaVersion(bool value);
    void initIsReseiveBetaVersion();

    // Stops the timer; from then on nobody is notified, even by a check still under way.
    void dispose();

Q_SIGNALS:
    void changed();

private:
    void _notify();
    QCoro::Task<> _checkStore();
    void _clearRecords();

    Preferences& _preferences;
    std::optional<QString> _versionCheckUrl;
    std::optional<QString> _appSecret;
    std::optional<AppVersion> _currentVersion;
    std::optional<AppVersion> _newVersion;
    std::optional<AppVersion> _oldVersion;
    GooglePlayUpdateChecker _updateChecker;
    bool _receiveBetaVersion = false;
    bool _isDisposed = false;
    std::unique_ptr<QTimer> _checkTimer;
    std::chrono::milliseconds _requestTimeout;
};
