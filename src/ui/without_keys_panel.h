#pragma once

#include <QWidget>
#include "ui/kit/bevel_panel.h"

class AppState;
class ConnectionProvider;
class DeploymentSettings;
class MyButton;
class MyButtonB;
class QLabel;
class VpnKeysProvider;

// What the VPN tab shows while there is no key: a "key.exe" window with a picture, a short
// description and the ways to add a key: from a phone by QR code, by typing it in, or by buying
// one (the purchase link opens in the browser). Its texts follow the language at once.
class WithoutKeysPanel : public BevelPanel {
    Q_OBJECT
public:
    WithoutKeysPanel(AppState& appState, ConnectionProvider& connection, VpnKeysProvider& keys,
                     const DeploymentSettings& settings, QWidget* parent = nullptr);

    MyButtonB* qrButton() const { return _qr; }
    MyButton* enterKeyButton() const { return _enterKey; }
    MyButton* buyNewKeyButton() const { return _buyNewKey; }
    QLabel* description() const { return _description; }

    // Hands the purchase link to the browser; false when there is none to open.
    bool buyNewKey();

    static inline const QString titleText = QStringLiteral("key.exe");

protected:
private:
    void _retranslate();
    // Screens another part of the program opens; see their bodies.
    void _openQrScreen();
    void _openKeyPage();

    AppState& _appState;
    ConnectionProvider& _connection;
    VpnKeysProvider& _keys;
    const DeploymentSettings& _settings;
    QLabel* _description;
    MyButtonB* _qr;
    MyButton* _enterKey;
    MyButton* _buyNewKey;
};
