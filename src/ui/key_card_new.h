#pragma once

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "keys/vpn_key_new.h"
#include "models/key_card_model.h"
#include "ui/kit/bevel_panel.h"

class AppState;
class ConnectionProvider;
class DeploymentSettings;
class MyButton;
class MyButtonC;
class MyButtonE;
class QLabel;
class VpnKeysProvider;

// One access key on the VPN tab: the title bar (title, refresh, location and settings
// buttons), the status line, the connect button and the mask line. It redraws in place on
// every change of the app state, the connection and its key's model, and it is where the
// connection's error text reaches the user: the first card on screen to see it shows it and
// clears it, so one error gives one dialog however many cards there are.
// The list reuses cards for whichever keys are on screen: a card is given its line's index and
// its key's model from outside; the model, which keeps the key's state (a running refresh),
// outlives the cards that show it.
class KeyCardNew : public BevelPanel {
    Q_OBJECT
public:
    KeyCardNew(AppState& appState, ConnectionProvider& connection, VpnKeysProvider& keys,
               const DeploymentSettings& settings, QWidget* parent = nullptr);
    ~KeyCardNew() override;

    int index() const { return _index; }
    void setIndex(int index) { _index = index; }
    // The key shown from now on; null shows none (the card is hidden then).
    void setModel(KeyCardModel* model);
    // Null while no model is set.
    const VpnKeyPtr& vpnKey() const;
    KeyCardModel& model() const { return *_model; }

    // The button actions.
    QCoro::Task<void> connectButtonHandle();
    QCoro::Task<void> updateKey();
    void showChangeLocationDialog();
    void showChangeSniDialog();

    MyButtonC* refreshButton() const { return _refresh; }
    MyButtonC* locationButton() const { return _location; }
    MyButtonC* settingsButton() const { return _settings; }
    MyButton* connectButton() const { return _connect; }
    MyButtonE* maskHelpButton() const { return _maskHelp; }
    MyButtonE* maskChangeButton() const { return _maskChange; }
    QLabel* titleLabel() const { return _title; }
    QLabel* statusLabel() const { return _status; }
    QWidget* statusSquare() const { return _square; }
    QLabel* maskLabel() const { return _mask; }
    // The full title and mask texts, before they are cut to the card's width.
    QString shownTitle() const { return _fullTitle; }
    QString shownMask() const { return _fullMask; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void _redraw();
    void _onProviderChanged();
    void _showErrorIfAny();
    void _elide();
    // Screens another part of the program opens; see their bodies.
    void _openLocationPicker();
    void _openKeyPage(const QString& keyId);

    AppState& _appState;
    ConnectionProvider& _connection;
    VpnKeysProvider& _keys;
    const DeploymentSettings& _deployment;
    QPointer<KeyCardModel> _model;
    QMetaObject::Connection _modelChanged;
    int _index = -1;

    QWidget* _titleBar;
    QLabel* _keysPicture;
    QLabel* _title;
    MyButtonC* _refresh;
    MyButtonC* _location;
    MyButtonC* _settings;
    QWidget* _square;
    QLabel* _status;
    MyButton* _connect;
    QWidget* _maskLine;
    QLabel* _incognito;
    QLabel* _mask;
    MyButtonE* _maskHelp;
    MyButtonE* _maskChange;
    QString _fullTitle;
    QString _fullMask;
};
