/*
 * Builds the settings sections afresh on each call from three models that it holds by reference
 * and that must outlive it. Each option pairs a selected flag, worked out during the call, with a
 * closure that changes a model when run. The closures capture this object, so they must not run
 * after it is gone. No state is cached here: a caller sees a change only by asking again.
 */
#include "ui/settings_options.h"

#include "backend/app_version_provider.h"
#include "connection/connection_provider.h"
#include "models/app_state.h"

SettingsOptions::SettingsOptions(AppState& appState, ConnectionProvider& connection,
                                 AppVersionProvider& versions)
    : _appState(appState), _connection(connection), _versions(versions) {}

QString SettingsOptions::_text(TextKey key) const {
    return _appState.localeCustom().text(key);
}

QList<SettingsOptions::Section> SettingsOptions::sections() const {
    const LocaleCustom& locale = _appState.localeCustom();
    Section language{_text(TextKey::settingLanguage), {}};
    // A map's address is its identity: the option is selected when its map is the very one in
    // force, and a tap passes the same pointer to changeLocale().
    for (const TextMap* map : locale.locales()) {
        language.options.append({locale.localeName(map), map == locale.currentLocale(),
                                 [this, map] { _appState.changeLocale(map); }});
    }

    const ConnectMode mode = _connection.connectMode();
    Section connectMode{_text(TextKey::connectMode),
                        {{_text(TextKey::connectVpnMode), mode == ConnectMode::vpn,
                          [this] { _connection.changeConnectMode(ConnectMode::vpn); }},
                         {_text(TextKey::connectProxyMode), mode == ConnectMode::proxy,
                          [this] { _connection.changeConnectMode(ConnectMode::proxy); }}}};

    // One flag drives both options, so exactly one is selected: when it is true, receiveBeta is
    // marked and notReceiveBeta is not.
    const bool beta = _versions.receiveBetaVersion();
    Section betaTesting{_text(TextKey::betaTesting),
                        {{_text(TextKey::receiveBeta), beta,
                          [this] { _versions.changeIsReseiveBetaVersion(true); }},
                         {_text(TextKey::notReceiveBeta), !beta,
                          [this] { _versions.changeIsReseiveBetaVersion(false); }}}};
    return {language, connectMode, betaTesting};
}

bool SettingsOptions::offersReturnToStable() const {
    return _versions.hasReverseToStable();
}

QString SettingsOptions::returnText() const {
    return _text(TextKey::betaVersionReturn);
}

QString SettingsOptions::returnLabel() const {
    return _text(TextKey::returnButton);
}

std::optional<QString> SettingsOptions::returnAddress() const {
    const std::optional<AppVersion>& old = _versions.oldVersion();
    // A missing record and a record with no addresses give the same answer, and first() is not
    // reached with an empty list.
    if (!old || old->downloadUrls.isEmpty()) {
        return std::nullopt;
    }
    return old->downloadUrls.first();
}
