#pragma once

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>

#include "keys/vpn_key_new.h"
#include "ui/key_card_new.h"
#include "ui/reused_rows.h"

class AppState;
class ConnectionProvider;
class DeploymentSettings;
class KeyCardModel;
class VpnKeysProvider;
class WithoutKeysPanel;

// The VPN tab's scrolling column: one key card per stored key in the store's order, or the
// no-keys panel at the bottom while there is no key. Only the cards on screen exist, with one
// beyond each edge and those of the first and the last key, for Tab to reach; scrolling hands
// the cards that left the view to the keys that entered it, as the location picker does with its
// rows, so a store of thousands of keys costs what a screenful costs. All cards have the same
// height. A key's model (what its card shows and its running refresh) is made when the key first
// comes on screen and kept until the key leaves the store, so a key scrolled away and back shows
// the same state. The column itself takes no focus. Tab walks the cards' controls from the first
// key to the last and brings the one it reaches into view.
class KeyCardList : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr double gapFraction = 0.02;

    KeyCardList(AppState& appState, ConnectionProvider& connection, VpnKeysProvider& keys,
                const DeploymentSettings& settings, QWidget* parent = nullptr);

    // The card of the stored key at `index` (the store's order, empty entries left out); null
    // while that key has no card.
    KeyCardNew* cardAt(int index) const;
    // The cards that show a key, top to bottom (those on screen and the few that Tab reaches).
    QList<KeyCardNew*> shownCards() const;
    // Every card made so far, shown or not.
    qsizetype cardsMade() const { return _cards.all().size(); }
    // Null while there are keys, and before the stored list is read.
    WithoutKeysPanel* withoutKeysPanel() const { return _panel; }

    int gap() const;
    // The height of every card; 0 before the first one is made.
    int cardHeight() const { return _cardHeight; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    // A control that Tab reaches is brought into view.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _keysChanged();
    void _updateRange();
    void _layOut();
    void _measure();
    KeyCardNew* _makeCard();
    KeyCardModel* _modelFor(const VpnKeyPtr& key);
    void _watchFocus(QWidget* holder);
    void _chainTabOrder();
    void _bringIntoView(QWidget* control);

    AppState& _appState;
    ConnectionProvider& _connection;
    VpnKeysProvider& _keys;
    const DeploymentSettings& _settings;
    // The stored keys, empty entries left out: one line each.
    QList<VpnKeyPtr> _lines;
    QHash<const VpnKeyNew*, KeyCardModel*> _models;
    ReusedRows<KeyCardNew> _cards;
    WithoutKeysPanel* _panel = nullptr;
    int _cardHeight = 0;
    // Hidden, so Tab never stops on it: the shown cards' controls are chained after it, which
    // keeps them in the window's tab order where the column stands, in the order shown, however
    // late the cards were made and whichever keys they show.
    QWidget* _tabAnchor;
    QList<QWidget*> _chained;
};
