#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <chrono>

#include <qcoro/qcorotask.h>

#include "backend/api.h"
#include "core/service_domains.h"

// Keeps the service's list of key domains fresh for the whole run: one refresh at once, then
// one every minute. The list itself is the program's one global of this kind: key import reads
// it to tell the service's own keys from foreign ones.
class AllowedDomains : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds refreshPeriod{60};

    // The list the refreshes replace (replaced whole by each successful one, emptied by each
    // failed one); it lives in the core layer so that key import can read it.
    static inline QStringList& domains = ServiceDomains::domains;

    // Starts the first refresh without waiting for it, and the timer that never stops.
    explicit AllowedDomains(Api::Config config, QObject* parent = nullptr);
    // Tests shorten the period and the request limits.
    AllowedDomains(Api::Config config, std::chrono::milliseconds period, Api::Limits limits,
                   QObject* parent = nullptr);

    // One refresh: fetches the list and replaces `domains`, or empties it on any failure.
    static QCoro::Task<void> refresh(Api::Config config, Api::Limits limits = {});

    // The list as the backend's answer gives it, without white space; none unless the answer
    // is a 200 whose "domains" is a list of texts only.
    static std::optional<QStringList> domainsFrom(const std::optional<ApiAnswer>& answer);

Q_SIGNALS:
    // After each refresh this object started has finished.
    void refreshed();

private:
    QCoro::Task<void> _refreshAndTell();

    Api::Config _config;
    Api::Limits _limits;
    QTimer _timer;
};
