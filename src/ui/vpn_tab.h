#pragma once

#include <QWidget>

class AppState;
class ConnectionProvider;
class DeploymentSettings;
class KeyCardList;
class VpnKeysProvider;
class WithoutKeysPanel;

// The main page's first tab: a scrollable column of key cards in the key store's order, or the
// no-keys panel at the bottom while there is no key (see KeyCardList). It follows the key store,
// and a key keeps its state (a running refresh) as long as it is stored.
class VpnTab : public QWidget {
    Q_OBJECT
public:
    VpnTab(AppState& appState, ConnectionProvider& connection, VpnKeysProvider& keys,
           const DeploymentSettings& settings, QWidget* parent = nullptr);

    KeyCardList* list() const { return _list; }
    // Null while there are keys.
    WithoutKeysPanel* withoutKeysPanel() const;

private:
    KeyCardList* _list;
};
