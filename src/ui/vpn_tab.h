#pragma once

#include <QList>
#include <QWidget>

class AppState;
class ConnectionProvider;
class DeploymentSettings;
class KeyCardNew;
class QScrollArea;
class QVBoxLayout;
class VpnKeysProvider;
class WithoutKeysPanel;

// The main page's first tab: a scrollable column of key cards in the key store's order, or the
// no-keys panel at the bottom while there is no key. It follows the key store: a card stays
// (with its state, such as a running refresh) as long as its key does, and only cards of keys
// that came or went are made or removed.
class VpnTab : public QWidget {
    Q_OBJECT
public:
    VpnTab(AppState& appState, ConnectionProvider& connection, VpnKeysProvider& keys,
           const DeploymentSettings& settings, QWidget* parent = nullptr);

    // In the order shown.
    const QList<KeyCardNew*>& cards() const { return _cards; }
    // Null while there are keys.
    WithoutKeysPanel* withoutKeysPanel() const { return _panel; }
    QScrollArea* scrollArea() const { return _scroll; }

private:
    void _redraw();

    AppState& _appState;
    ConnectionProvider& _connection;
    VpnKeysProvider& _keys;
    const DeploymentSettings& _settings;
    QScrollArea* _scroll;
    QWidget* _content;
    QVBoxLayout* _column;
    QList<KeyCardNew*> _cards;
    WithoutKeysPanel* _panel = nullptr;
};
