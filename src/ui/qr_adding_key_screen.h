#pragma once

#include <QImage>
#include <QWidget>

#include "models/qr_transfer.h"

class PageHeader;
class AppState;
class DeploymentSettings;
class MyButton;
class MyButtonB;
class Navigator;
class QLabel;
class VpnKeysProvider;

// The full-window page that receives a key from the phone: it shows the one-time code of its
// QrTransfer as a QR code and turns the transfer's outcomes into closing, the foreign-key
// warning and error dialogs. Closing it abandons the transfer. After a declined foreign key the
// code is spent: it gives way to a notice and a button that puts a new screen, with a new code,
// in this one's place.
class QrAddingKeyScreen : public QWidget {
    Q_OBJECT
public:
    QrAddingKeyScreen(AppState& appState, VpnKeysProvider& keys, const DeploymentSettings& settings,
                      QWidget* parent = nullptr);
    ~QrAddingKeyScreen() override;

    // Pushes a new screen (with a new code) and gives it.
    static QrAddingKeyScreen* open(Navigator& navigator, AppState& appState, VpnKeysProvider& keys,
                                   const DeploymentSettings& settings);

    QrTransfer& transfer() { return *_transfer; }
    MyButtonB* closeButton() const { return _close; }
    QLabel* titleLabel() const { return _title; }
    QLabel* descriptionLabel() const { return _description; }
    QLabel* codeLabel() const { return _code; }
    QLabel* spentLabel() const { return _spent; }
    MyButton* newCodeButton() const { return _newCode; }
    // The code as encoded: one pixel per module, black on transparent, with its quiet zone.
    const QImage& qrImage() const { return _qrImage; }

    // The QR code's quiet zone, in modules.
    static constexpr int qrMargin = 10;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QrTransfer::Hooks _hooks();
    void _redraw();
    void _updateCode();
    void _closePage();
    void _closeWithError(const QString& text);
    void _onNavigatorChanged();
    void _showSpent();
    void _renew();

    AppState& _appState;
    VpnKeysProvider& _keys;
    const DeploymentSettings& _settings;
    QrTransfer* _transfer;
    QImage _qrImage;

    PageHeader* _header;
    MyButtonB* _close;
    QWidget* _panel;
    QWidget* _titleBar;
    QLabel* _title;
    QLabel* _description;
    QLabel* _code;
    QLabel* _spent;
    MyButton* _newCode;
};
