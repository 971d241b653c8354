#include "models/model_registry.h"

#include "backend/app_version_provider.h"
#include "connection/connection_provider.h"
#include "core/deployment_settings.h"
#include "models/app_state.h"

ModelRegistry::ModelRegistry(const DeploymentSettings& settings, Preferences& preferences, Dll& dll,
                             NetAdapters& netAdapters, VpnKeysProvider& vpnKeysProvider,
                             ConnectionProvider::Config connection)
    : _settings(settings),
      _preferences(preferences),
      _dll(dll),
      _netAdapters(netAdapters),
      _vpnKeysProvider(vpnKeysProvider),
      _connectionConfig(std::move(connection)) {}

ModelRegistry::~ModelRegistry() {
    // Runs while the models still exist; the members are then destroyed in reverse order of
    // declaration, the app state last.
    dispose();
}

AppState& ModelRegistry::appState() {
    if (!_appState) {
        _appState = std::make_unique<AppState>(Api::configFrom(_settings), _preferences, _dll,
                                               _settings.maskingExampleSite.value_or(QString()),
                                               _settings.supportContact.value_or(QString()));
    }
    return *_appState;
}

ConnectionProvider& ModelRegistry::connectionProvider() {
    if (!_connectionProvider) {
        _connectionProvider = std::make_unique<ConnectionProvider>(_preferences, _dll, _netAdapters,
                                                                   _settings, _connectionConfig);
    }
    return *_connectionProvider;
}

AppVersionProvider& ModelRegistry::appVersionProvider() {
    if (!_appVersionProvider) {
        _appVersionProvider = std::make_unique<AppVersionProvider>(_preferences, _settings);
    }
    return *_appVersionProvider;
}

void ModelRegistry::dispose() {
    // A model nobody asked for is skipped rather than created. The destructor calls this again
    // after an explicit call, so a model's dispose step can run twice.
    if (_connectionProvider) {
        _connectionProvider->dispose();
    }
    if (_appVersionProvider) {
        _appVersionProvider->dispose();
    }
}
