#pragma once

#include <QPointer>
#include <QWidget>

#include "core/connection_enums.h"
#include "ui/barrier.h"

class AppState;
class AppVersionProvider;
class ConnectionProvider;
class DeploymentSettings;
class Dll;
class MainPage;
class ModelRegistry;
class Navigator;
class VpnKeysProvider;

// The root screen: the main page with, over it and in this order, the blocking layers of a
// changing connection, of a forbidden version and of the key migration, each black at 70 %
// taking every click while its condition holds; the keyboard stays inside the topmost one.
// Pages and dialogs open over all of them.
class MyApp : public QWidget {
    Q_OBJECT
public:
    static constexpr double layerOpacity = 0.7;

    MyApp(ModelRegistry& registry, const DeploymentSettings& settings, Dll& dll,
          QWidget* parent = nullptr);

    // The text of the connection layer for `state`; empty for the states without a layer.
    static QString blockText(const AppState& appState, ConnectionProviderState state);

    MainPage* mainPage() const { return _mainPage; }
    Navigator* navigator() const { return _navigator; }
    // Null while the layer's condition does not hold.
    Barrier* connectionLayer() const { return _connectionLayer; }
    Barrier* forbiddenLayer() const { return _forbiddenLayer; }
    Barrier* migrationLayer() const { return _migrationLayer; }

private:
    void _updateLayers();
    Barrier* _makeConnectionLayer();
    Barrier* _makeForbiddenLayer();
    Barrier* _makeMigrationLayer();
    void _openForbiddenUpdate();
    // The lowest existing layer above `order` (1 connection, 2 forbidden, 3 migration).
    Barrier* _layerAbove(int order) const;
    bool _isMigrating() const;

    AppState& _appState;
    ConnectionProvider& _connection;
    AppVersionProvider& _versions;
    VpnKeysProvider& _keys;
    const DeploymentSettings& _settings;
    Navigator* _navigator;
    MainPage* _mainPage;
    QPointer<Barrier> _connectionLayer;
    QPointer<Barrier> _forbiddenLayer;
    QPointer<Barrier> _migrationLayer;
};
