#pragma once

#include <QObject>
#include <QStringList>
#include <memory>

#include <qcoro/qcorotask.h>

#include "backend/api.h"
#include "core/locale_custom.h"

class Dll;
class Preferences;
class TabController;

// The app-wide model of what is neither a key nor the connection: the language of the texts,
// the main page's tab, the backend client and the SNI names the service allows.
// What earlier runs left behind (autorun entry, system proxy) is removed by fixOldError, which
// the window program calls once its first frame is out.
class AppState : public QObject {
    Q_OBJECT
public:
    AppState(Api::Config apiConfig, Preferences& preferences, Dll& dll,
             const QString& maskingExampleSite = {}, const QString& supportContact = {},
             QObject* parent = nullptr);
    // The backend's requests wait `apiLimits` instead of the usual limits.
    AppState(Api::Config apiConfig, Api::Limits apiLimits, Preferences& preferences, Dll& dll,
             const QString& maskingExampleSite = {}, const QString& supportContact = {},
             QObject* parent = nullptr);

    Api& api() { return _api; }
    LocaleCustom& localeCustom() { return _localeCustom; }
    const LocaleCustom& localeCustom() const { return _localeCustom; }

    // The SNI names the user may give a key; briefly empty while a refresh is under way.
    const QStringList& allowedSnis() const { return _allowedSnis; }

    // Made by the main page on its first build, which hands it over here; none before.
    TabController* tabController() const { return _tabController; }
    void setTabController(TabController* controller) { _tabController = controller; }

    // Makes `locale` current, starts storing its display name, notifies.
    void changeLocale(const TextMap* locale);
    // Moves the main page to tab `index` (0 = VPN, 1 = About), notifies.
    void changeTab(int index);

    // Refreshes allowedSnis from the backend, keeping the stored list when it fails.
    QCoro::Task<void> getAllowedSnis();
    // Applies the language saved by an earlier run.
    QCoro::Task<void> initLocale();
    // Removes the autorun entry and, when that worked, clears the system proxy (both through
    // the helper library, whose loading and first calls take milliseconds).
    QCoro::Task<void> fixOldError();

Q_SIGNALS:
    void changed();
    // A refresh of allowedSnis has ended, whatever its outcome (unlike `changed`, which only
    // follows a refresh that produced a list).
    void allowedSnisRefreshed();

private:
    QStringList _storedSnis();

    Preferences& _preferences;
    Dll& _dll;
    QStringList _allowedSnis;
    TabController* _tabController = nullptr;
    LocaleCustom _localeCustom;
    Api _api;
};
