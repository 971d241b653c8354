#include "ui/qr_adding_key_screen.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "core/deployment_settings.h"
#include "keys/vpn_keys_provider.h"
#include "models/app_state.h"
#include "ui/alien_key_dialog.h"
#include "ui/error_dialog.h"
#include "ui/kit/after_first_frame.h"
#include "ui/kit/app_fonts.h"
#include "ui/kit/bevel_panel.h"
#include "ui/kit/fill_background.h"
#include "ui/kit/kit_colors.h"
#include "ui/kit/my_button.h"
#include "ui/kit/my_button_b.h"
#include "ui/kit/page_header.h"
#include "ui/kit/qr_picture.h"
#include "ui/kit/size_factor.h"
#include "ui/navigator.h"

namespace {

// Portrait windows give the code half the size factor, landscape ones a quarter.
int codeSide(const QWidget* w) {
    return scaledPixels(w, isLandscape(w) ? 0.25 : 0.5);
}

}  // namespace

QrAddingKeyScreen::QrAddingKeyScreen(AppState& appState, VpnKeysProvider& keys,
                                     const DeploymentSettings& settings, QWidget* parent)
    : QWidget(parent),
      _appState(appState),
      _keys(keys),
      _settings(settings),
      _transfer(new QrTransfer(appState, keys, _hooks(), this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _header = new PageHeader(this);
    _close = _header->closeButton();
    connect(_close, &QAbstractButton::clicked, this, &QrAddingKeyScreen::_closePage);
    column->addWidget(_header);

    column->addStretch(1);
    auto* panelRow = new QHBoxLayout();
    const int margin = scaledPixels(this, 0.04);
    panelRow->setContentsMargins(margin, 0, margin, 0);
    _panel = new BevelPanel(this);
    panelRow->addWidget(_panel);
    column->addLayout(panelRow);
    column->addStretch(1);

    auto* panelColumn = new QVBoxLayout(_panel);
    const int line = 2 * std::max(1, scaledPixels(this, 0.003));
    panelColumn->setContentsMargins(line, line, line, scaledPixels(this, 0.03));
    panelColumn->setSpacing(scaledPixels(this, 0.02));

    _titleBar = new QWidget(_panel);
    fillBackground(_titleBar, KitColors::darkBlue);
    auto* titleRow = new QHBoxLayout(_titleBar);
    titleRow->setContentsMargins(scaledPixels(this, 0.02), scaledPixels(this, 0.012),
                                 scaledPixels(this, 0.02), scaledPixels(this, 0.012));
    _title = new QLabel(_titleBar);
    _title->setFont(AppFonts::talvo(sizeFactor(this) * 0.032));
    _title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QPalette white = _title->palette();
    white.setColor(QPalette::WindowText, KitColors::white);
    _title->setPalette(white);
    titleRow->addWidget(_title);
    panelColumn->addWidget(_titleBar);

    _description = new QLabel(_panel);
    _description->setWordWrap(true);
    _description->setAlignment(Qt::AlignCenter);
    _description->setFont(AppFonts::robotoMono(sizeFactor(this) * 0.026));
    _description->setContentsMargins(scaledPixels(this, 0.03), 0, scaledPixels(this, 0.03), 0);
    QPalette black = _description->palette();
    black.setColor(QPalette::WindowText, KitColors::black);
    _description->setPalette(black);
    panelColumn->addWidget(_description);

    _code = new QLabel(_panel);
    _code->setAlignment(Qt::AlignCenter);
    panelColumn->addWidget(_code, 0, Qt::AlignHCenter);

    // In the code's place once it is spent.
    _spent = new QLabel(_panel);
    _spent->setWordWrap(true);
    _spent->setAlignment(Qt::AlignCenter);
    _spent->setFont(_description->font());
    _spent->setContentsMargins(_description->contentsMargins());
    _spent->setPalette(black);
    _spent->hide();
    panelColumn->addWidget(_spent);
    auto* buttonRow = new QHBoxLayout();
    buttonRow->setContentsMargins(scaledPixels(this, 0.03), 0, scaledPixels(this, 0.03), 0);
    _newCode = new MyButton(QString(), KitColors::grey, _panel);
    _newCode->hide();
    buttonRow->addWidget(_newCode);
    panelColumn->addLayout(buttonRow);
    connect(_newCode, &QAbstractButton::clicked, this, &QrAddingKeyScreen::_renew);

    _qrImage = qrPicture(_transfer->qrSec(), qrMargin, QrCorrection::low, true);
    _updateCode();

    // Registration starts once the code is on screen.
    afterFirstFrame(_header, _transfer, [transfer = _transfer] { transfer->start(); });
    _title->installEventFilter(this);
    connect(&_appState, &AppState::changed, this, &QrAddingKeyScreen::_redraw);
    _redraw();
}

QrAddingKeyScreen::~QrAddingKeyScreen() {
    // The transfer is a child object, deleted only after this body, so it can still be reached
    // here. Its hooks hold `this`, hence it is stopped before the page comes apart.
    _transfer->stop();
}

QrAddingKeyScreen* QrAddingKeyScreen::open(Navigator& navigator, AppState& appState,
                                           VpnKeysProvider& keys,
                                           const DeploymentSettings& settings) {
    auto* screen = new QrAddingKeyScreen(appState, keys, settings);
    navigator.push(screen);
    // Connected after push(), so the page does not receive the signal for its own opening. The
    // connection ends when the screen is destroyed.
    connect(&navigator, &Navigator::changed, screen, &QrAddingKeyScreen::_onNavigatorChanged);
    return screen;
}

QrTransfer::Hooks QrAddingKeyScreen::_hooks() {
    QrTransfer::Hooks hooks;
    hooks.closeWithError = [this](const QString& text) { _closeWithError(text); };
    hooks.confirmAlienKey = [this] {
        return AlienKeyDialog::show(this, _appState, _settings.purchasePageUrl.value_or(QString()),
                                    false);
    };
    hooks.close = [this] { _closePage(); };
    hooks.codeSpent = [this] { _showSpent(); };
    return hooks;
}

void QrAddingKeyScreen::_onNavigatorChanged() {
    // However the screen leaves (its close button, a pop from elsewhere), the polling ends.
    const Navigator* navigator = Navigator::of(this);
    // The signal also comes when a dialog opens above this page. The page is still open then, and
    // the transfer goes on.
    if (!navigator || !navigator->isOpen(this)) {
        _transfer->stop();
    }
}

void QrAddingKeyScreen::_closePage() {
    _transfer->stop();
    if (Navigator* navigator = Navigator::of(this)) {
        navigator->popIfTop(this);
    }
}

void QrAddingKeyScreen::_showSpent() {
    // A spent code must not be scanned again: the key sent under it would reach nobody.
    _description->hide();
    _code->hide();
    _spent->show();
    _newCode->show();
}

void QrAddingKeyScreen::_renew() {
    Navigator* navigator = Navigator::of(this);
    if (!navigator || !navigator->isOpen(this)) {
        return;
    }
    // The code lives as long as its screen, so a new code is a new screen in this one's place.
    _closePage();
    open(*navigator, _appState, _keys, _settings);
}

void QrAddingKeyScreen::_closeWithError(const QString& text) {
    Navigator* navigator = Navigator::of(this);
    // The host is looked up before closing because it stays when the page goes, and the error
    // dialog needs a widget that remains.
    QWidget* beneath = navigator ? navigator->host() : nullptr;
    _closePage();
    if (beneath) {
        // Over whatever lies beneath this screen; nothing waits for the user's "OK".
        showErrorDialog(beneath, _appState, text);
    }
}

void QrAddingKeyScreen::_redraw() {
    const LocaleCustom& locale = _appState.localeCustom();
    const QString title = locale.text(TextKey::addingKey);
    _title->setText(QFontMetrics(_title->font())
                        .elidedText(title, Qt::ElideRight, std::max(0, _title->width())));
    _title->setToolTip(title);
    _titleBar->setAccessibleName(title);
    _description->setText(locale.text(TextKey::qrAddingKeyDescr));
    _spent->setText(locale.text(TextKey::qrCodeSpent));
    _newCode->setLabel(locale.text(TextKey::newQrCode));
    _close->setAccessibleName(locale.text(TextKey::close));
    setAccessibleName(title);
}

void QrAddingKeyScreen::_updateCode() {
    if (_qrImage.isNull()) {
        _code->clear();
        return;
    }
    const int side = codeSide(this);
    // With a side of 400 and a ratio of 1.5 the picture is scaled to 600 device pixels and still
    // covers 400 logical ones. Without the ratio set on the pixmap it would count as 600 wide and
    // not fit the label.
    const qreal ratio = devicePixelRatioF();
    // Nearest-neighbour scaling keeps the module edges sharp for the camera.
    QPixmap code = QPixmap::fromImage(
        _qrImage.scaled(QSize(side, side) * ratio, Qt::KeepAspectRatio, Qt::FastTransformation));
    code.setDevicePixelRatio(ratio);
    _code->setPixmap(code);
    _code->setFixedSize(side, side);
}

bool QrAddingKeyScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _title && event->type() == QEvent::Resize) {
        _redraw();
    }
    return QWidget::eventFilter(watched, event);
}

void QrAddingKeyScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The side depends on the window's size and orientation, so turning from portrait to landscape
    // also changes the fraction used.
    _updateCode();
}

void QrAddingKeyScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), KitColors::blue);
}
