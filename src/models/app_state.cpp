#include "models/app_state.h"

#include <QPointer>

#include "core/log.h"
#include "core/preferences.h"
#include "models/tab_controller.h"
#include "platform/dll.h"

AppState::AppState(Api::Config apiConfig, Preferences& preferences, Dll& dll,
                   const QString& maskingExampleSite, const QString& supportContact,
                   QObject* parent)
    : AppState(std::move(apiConfig), Api::Limits{}, preferences, dll, maskingExampleSite,
               supportContact, parent) {}

AppState::AppState(Api::Config apiConfig, Api::Limits apiLimits, Preferences& preferences, Dll& dll,
                   const QString& maskingExampleSite, const QString& supportContact,
                   QObject* parent)
    : QObject(parent),
      _preferences(preferences),
      _dll(dll),
      _localeCustom(maskingExampleSite, supportContact),
      _api(std::move(apiConfig), apiLimits) {
    // Started, not awaited: each notifies on its own when it is done.
    getAllowedSnis();
    initLocale();
    Q_EMIT changed();
}

void AppState::changeLocale(const TextMap* locale) {
    _localeCustom.changeLocale(locale);
    _preferences.writeLocale(_localeCustom.localeName(locale));
    Q_EMIT changed();
}

void AppState::changeTab(int index) {
    // Before the main page hands over its controller the index is not kept, though listeners are
    // still notified.
    if (_tabController) {
        _tabController->animateTo(index);
    }
    Q_EMIT changed();
}

QStringList AppState::_storedSnis() {
    // A stored list that cannot be read counts as no list, rather than breaking the refresh.
    return _preferences.readSnis().value_or(QStringList{});
}

QCoro::Task<void> AppState::getAllowedSnis() {
    QPointer<AppState> self(this);
    _allowedSnis = _storedSnis();
    const std::optional<ApiAnswer> answer = co_await _api.getAllowedSni();
    if (!self) {
        co_return;
    }
    _allowedSnis.clear();
    if (!answer || answer->status != 200) {
        _allowedSnis = _storedSnis();
        Q_EMIT allowedSnisRefreshed();
        co_return;
    }
    const Result<QStringList> snis = Api::allowedSnisFrom(answer->data);
    if (!snis) {
        Log::log(QStringLiteral("Error parse SNIs: ") + snis.error().text);
        Q_EMIT allowedSnisRefreshed();
        co_return;
    }
    _allowedSnis = snis.value();
    if (!_allowedSnis.isEmpty()) {
        _preferences.writeSnis(_allowedSnis);
    } else {
        _allowedSnis = _storedSnis();
    }
    Q_EMIT changed();
    Q_EMIT allowedSnisRefreshed();
}

QCoro::Task<void> AppState::initLocale() {
    const std::optional<QString> saved = _preferences.readLocale();
    if (!saved) {
        co_return;
    }
    // A saved name that matches no locale leaves the current language. The change goes directly to
    // _localeCustom, so the name just read is not written again.
    for (const TextMap* locale : _localeCustom.locales()) {
        if (_localeCustom.localeName(locale) == *saved) {
            _localeCustom.changeLocale(locale);
        }
    }
    Q_EMIT changed();
}

QCoro::Task<void> AppState::fixOldError() {
    if (_dll.deleteAutorun()) {
        _dll.cleanProxy();
    }
    co_return;
}
