#pragma once

#include <memory>

#include "connection/connection_provider.h"

class AppState;
class AppVersionProvider;
class DeploymentSettings;
class Dll;
class NetAdapters;
class Preferences;
class VpnKeysProvider;

// The app-wide models, one of each for the whole run, from which every screen takes what it
// shows. The key store exists before the registry (the start-up makes it); the others are
// made the first time a screen asks for them.
class ModelRegistry {
public:
    // The connection is made with `connection`.
    ModelRegistry(const DeploymentSettings& settings, Preferences& preferences, Dll& dll,
                  NetAdapters& netAdapters, VpnKeysProvider& vpnKeysProvider,
                  ConnectionProvider::Config connection = {});
    ~ModelRegistry();

    AppState& appState();
    VpnKeysProvider& vpnKeysProvider() { return _vpnKeysProvider; }
    ConnectionProvider& connectionProvider();
    AppVersionProvider& appVersionProvider();

    // Runs each model's dispose step; the registry is being torn down.
    void dispose();

private:
    const DeploymentSettings& _settings;
    Preferences& _preferences;
    Dll& _dll;
    NetAdapters& _netAdapters;
    VpnKeysProvider& _vpnKeysProvider;
    ConnectionProvider::Config _connectionConfig;
    std::unique_ptr<AppState> _appState;
    std::unique_ptr<ConnectionProvider> _connectionProvider;
    std::unique_ptr<AppVersionProvider> _appVersionProvider;
};
