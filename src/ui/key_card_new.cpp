/*
 * Draws one key of the list and turns its buttons into connecting, refreshing, and the location,
 * mask and settings screens. A card is only a view: setModel binds it to a key's model, and
 * notifications from the model, app state, connection provider and location monitor lead to
 * _redraw, which copies the state into the widgets. The list may hand the card to another key at
 * any time, so a coroutine that waits holds on to the model instead of the card. The connection
 * error is shared by the cards, and the first visible one to find it shows it.
 */
#include "ui/key_card_new.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "connection/connection_provider.h"
#include "core/deployment_settings.h"
#include "core/log.h"
#include "keys/vpn_keys_provider.h"
#include "models/app_state.h"
#include "models/key_card_model.h"
#include "ui/alien_key_dialog.h"
#include "ui/change_location_dialog.h"
#include "ui/change_sni_dialog.h"
#include "ui/error_dialog.h"
#include "ui/inform_dialog.h"
#include "ui/key_page_new.h"
#include "ui/kit/app_fonts.h"
#include "ui/kit/fill_background.h"
#include "ui/kit/kit_colors.h"
#include "ui/kit/my_button.h"
#include "ui/kit/my_button_c.h"
#include "ui/kit/my_button_e.h"
#include "ui/kit/pictures.h"
#include "ui/kit/size_factor.h"
#include "ui/navigator.h"
#include "ui/sni_settings_info_dialog.h"

namespace {

const QString keysPicture = QStringLiteral("assets/keys.webp");
const QString refreshPicture = QStringLiteral("assets/refresh.webp");
const QString settingsPicture = QStringLiteral("assets/settings.webp");
const QString incognitoPicture = QStringLiteral("assets/Incognito.png");
const QString questionPicture = QStringLiteral("assets/question.png");
const QString changePicture = QStringLiteral("assets/change.png");

constexpr double titleBarFraction = 0.07;
constexpr double titleFontFraction = 0.026;
constexpr double titleButtonFraction = 0.055;
constexpr double statusFontFraction = 0.026;
constexpr double squareFraction = 0.018;
constexpr double maskLineFraction = 0.06;
constexpr double maskFontFraction = 0.023;
constexpr double maskButtonFraction = 0.045;
constexpr double paddingFraction = 0.015;

void textColour(QLabel* label, const QColor& colour) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

// A label that only ever shows what the card cuts to its width.
QLabel* oneLineLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    // With the width ignored, a long text cannot widen the card, and setting a cut text does not
    // change the width it was cut for. The label gets its room from the stretch factor in its row.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

// Redraws come with every notification, most of which leave a given text as it was; an equal text
// leaves the label untouched.
void setIfChanged(QLabel* label, const QString& text) {
    if (label->text() != text) {
        label->setText(text);
    }
}

}  // namespace

// Builds the widgets once, with heights and fonts taken from the size factor at this moment.
// Texts, flag and status colour stay empty until setModel brings a model and the first _redraw
// fills them in.
KeyCardNew::KeyCardNew(AppState& appState, ConnectionProvider& connection, VpnKeysProvider& keys,
                       const DeploymentSettings& settings, QWidget* parent)
    : BevelPanel(parent),
      _appState(appState),
      _connection(connection),
      _keys(keys),
      _deployment(settings) {
    const double sf = sizeFactor(this);
    const int padding = scaledPixels(this, paddingFraction);
    // A fraction this small can come to 0 pixels in a small window; the minimum of 1 keeps a
    // margin of at least 2 pixels inside the panel's edge.
    const int line = std::max(1, scaledPixels(this, 0.003));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(2 * line, 2 * line, 2 * line, padding);
    column->setSpacing(padding);

    _titleBar = new QWidget(this);
    fillBackground(_titleBar, KitColors::darkBlue);
    _titleBar->setFixedHeight(scaledPixels(this, titleBarFraction));
    auto* titleRow = new QHBoxLayout(_titleBar);
    titleRow->setContentsMargins(padding, 0, padding / 2, 0);
    titleRow->setSpacing(padding / 2);
    _keysPicture = new QLabel(_titleBar);
    const int pictureSide = scaledPixels(this, titleButtonFraction * 0.8);
    _keysPicture->setFixedSize(pictureSide, pictureSide);
    _keysPicture->setPixmap(loadPicture(keysPicture, QSize(pictureSide, pictureSide)));
    _title = oneLineLabel(_titleBar);
    _title->setFont(AppFonts::talvo(sf * titleFontFraction));
    textColour(_title, KitColors::white);
    _refresh = new MyButtonC(refreshPicture, false, QString(), _titleBar);
    _location = new MyButtonC(std::nullopt, true, QString(), _titleBar);
    _settings = new MyButtonC(settingsPicture, false, QString(), _titleBar);
    titleRow->addWidget(_keysPicture);
    titleRow->addWidget(_title, 1);
    for (MyButtonC* button : {_refresh, _location, _settings}) {
        button->setSide(titleButtonFraction);
        titleRow->addWidget(button);
    }
    column->addWidget(_titleBar);

    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(padding / 2);
    _square = new QWidget(this);
    const int squareSide = scaledPixels(this, squareFraction);
    _square->setFixedSize(squareSide, squareSide);
    // Unlike the title and the mask, the status is not cut: its full width counts in the layout,
    // and the stretches on both sides centre it together with the square.
    _status = new QLabel(this);
    _status->setTextFormat(Qt::PlainText);
    _status->setFont(AppFonts::robotoMono(sf * statusFontFraction));
    statusRow->addStretch(1);
    statusRow->addWidget(_square);
    statusRow->addWidget(_status);
    statusRow->addStretch(1);
    column->addLayout(statusRow);

    _connect = new MyButton(QString(), KitColors::grey, this);
    _connect->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* connectRow = new QHBoxLayout;
    connectRow->setContentsMargins(padding, 0, padding, 0);
    connectRow->addWidget(_connect);
    column->addLayout(connectRow);

    _maskLine = new QWidget(this);
    fillBackground(_maskLine, KitColors::white);
    _maskLine->setFixedHeight(scaledPixels(this, maskLineFraction));
    auto* maskRow = new QHBoxLayout(_maskLine);
    maskRow->setContentsMargins(padding / 2, 0, padding / 2, 0);
    maskRow->setSpacing(padding / 2);
    _incognito = new QLabel(_maskLine);
    const int incognitoSide = scaledPixels(this, maskButtonFraction * 0.8);
    _incognito->setFixedSize(incognitoSide, incognitoSide);
    _incognito->setPixmap(loadPicture(incognitoPicture, QSize(incognitoSide, incognitoSide)));
    _mask = oneLineLabel(_maskLine);
    _mask->setFont(AppFonts::robotoMono(sf * maskFontFraction));
    textColour(_mask, KitColors::black);
    _maskHelp = new MyButtonE(questionPicture, QString(), _maskLine);
    _maskChange = new MyButtonE(changePicture, QString(), _maskLine);
    maskRow->addWidget(_incognito);
    maskRow->addWidget(_mask, 1);
    for (MyButtonE* button : {_maskHelp, _maskChange}) {
        button->setSide(maskButtonFraction);
        maskRow->addWidget(button);
    }
    auto* maskOuter = new QHBoxLayout;
    maskOuter->setContentsMargins(padding, 0, padding, 0);
    maskOuter->addWidget(_maskLine);
    column->addLayout(maskOuter);

    // The labels get their final width only when their own row is laid out, which the card's own
    // events do not tell; eventFilter cuts the texts again then.
    _title->installEventFilter(this);
    _mask->installEventFilter(this);

    // The returned task is dropped here and at the connect button. The coroutine still runs to its
    // end, so it must itself cope with whatever changes while it waits.
    connect(_refresh, &QAbstractButton::clicked, this, [this] { updateKey(); });
    connect(_location, &QAbstractButton::clicked, this, &KeyCardNew::showChangeLocationDialog);
    connect(_settings, &QAbstractButton::clicked, this, [this] {
        if (_model) {
            _openKeyPage(_model->vpnKey()->id);
        }
    });
    connect(_connect, &QAbstractButton::clicked, this, [this] { connectButtonHandle(); });
    connect(_maskHelp, &QAbstractButton::clicked, this,
            [this] { SniSettingsInfoDialog::show(this, _appState); });
    connect(_maskChange, &QAbstractButton::clicked, this, &KeyCardNew::showChangeSniDialog);

    // These connections last as long as the card and also reach one that has no model, which is
    // why _redraw checks for it. The model's own signal is connected in setModel, since it changes
    // with the key.
    connect(&_appState, &AppState::changed, this, &KeyCardNew::_redraw);
    connect(&_connection, &ConnectionProvider::changed, this, &KeyCardNew::_onProviderChanged);
    connect(&_connection.locationMonitor(), &LocationMonitor::changed, this, &KeyCardNew::_redraw);
}

KeyCardNew::~KeyCardNew() = default;

// The list calls this for its shown cards on every layout, scrolling included, so the same model
// returns without a redraw. The old connection is cut first; otherwise a model that was handed on
// would keep redrawing this card. Null only unbinds: the widgets keep their last contents.
void KeyCardNew::setModel(KeyCardModel* model) {
    if (model == _model) {
        return;
    }
    disconnect(_modelChanged);
    _model = model;
    if (_model) {
        _modelChanged = connect(_model, &KeyCardModel::changed, this, &KeyCardNew::_redraw);
        _redraw();
    }
}

const VpnKeyPtr& KeyCardNew::vpnKey() const {
    // The function returns a reference, so the null key for a card without a model has to outlive
    // the call.
    static const VpnKeyPtr none;
    return _model ? _model->vpnKey() : none;
}

void KeyCardNew::_redraw() {
    if (!_model) {
        return;
    }
    const LocaleCustom& locale = _appState.localeCustom();
    const VpnKeyNew& key = *_model->vpnKey();

    _fullTitle = key.title;
    _title->setAccessibleName(key.title);
    // Only a key with a subscription link can be refreshed. The hidden button gives up its place
    // in the row, and the title takes the room.
    _refresh->setVisible(key.subscriptionLink.has_value());
    // Without a picture the button shows the kit's spinner.
    const std::optional<QString> refreshShown =
        _model->isUpdating() ? std::nullopt : std::optional<QString>(refreshPicture);
    if (_refresh->picture() != refreshShown) {
        _refresh->setPicture(refreshShown);
    }
    const QString flag = _model->flagCircle();
    if (_location->picture() != flag) {
        _location->setPicture(flag);
    }
    _refresh->setAccessibleName(locale.text(TextKey::refresh));
    _location->setAccessibleName(locale.text(TextKey::location));
    // Not "settings": that is the main page's button, and a screen reader lists both.
    _settings->setAccessibleName(locale.text(TextKey::keySettings));

    const QString status = _model->text(locale);
    setIfChanged(_status, status);
    _status->setAccessibleName(status);
    _status->setAccessibleDescription(_model->statusDescription());
    const QColor colour = QColor::fromRgb(_model->statusColor());
    // The colour alone is not enough: a new square's palette could already hold the wanted colour
    // while the square does not fill its background yet.
    if (_square->palette().color(QPalette::Window) != colour || !_square->autoFillBackground()) {
        fillBackground(_square, colour);
    }

    _connect->setLabel(locale.text(_model->connectLabelKey()));

    // The full text is kept apart from the label, which may hold only a cut one. If the word for
    // the mask is "Mask" and the key's value is example.com, this gives "Mask: example.com".
    _fullMask = locale.text(TextKey::mask) + QStringLiteral(": ") + key.overrideSni;
    _mask->setAccessibleName(_fullMask);
    _maskHelp->setAccessibleName(locale.text(TextKey::maskHelp));
    _maskChange->setAccessibleName(locale.text(TextKey::change));
    _maskHelp->setToolTip(_maskHelp->accessibleName());
    _maskChange->setToolTip(_maskChange->accessibleName());
    _elide();

    // Last, so that the card is already up to date if showing the error leads back into a redraw.
    _showErrorIfAny();
}

// Cuts from the stored full texts, never from what the labels show, so it can be repeated at any
// width: a label that grows gets its text back.
void KeyCardNew::_elide() {
    const auto cut = [](QLabel* label, const QString& text) {
        const int width = label->width();
        if (width <= 0) {
            return;  // laid out later; resizeEvent comes back here
        }
        // A very long text is cut before measuring, so a 10,000-character title costs little.
        const QString head = text.left(512);
        setIfChanged(label, QFontMetrics(label->font()).elidedText(head, Qt::ElideRight, width));
        // The tooltip appears when the label does not show everything, and is cleared otherwise. A
        // title of 600 characters gets one even if its first 512 fit the label; one of 10,000
        // characters shows 2,000 of them in the tooltip.
        label->setToolTip(text.size() > head.size() || label->text() != text ? text.left(2000)
                                                                             : QString());
    };
    cut(_title, _fullTitle);
    cut(_mask, _fullMask);
}

bool KeyCardNew::eventFilter(QObject* watched, QEvent* event) {
    // The labels are cut to the width their layout finally gives them.
    if ((watched == _title || watched == _mask) && event->type() == QEvent::Resize) {
        _elide();
    }
    // The event is only observed: the label still handles its resize itself.
    return QWidget::eventFilter(watched, event);
}

void KeyCardNew::showEvent(QShowEvent* event) {
    BevelPanel::showEvent(event);
    _elide();
    // An error that came while the card was hidden (the About tab shown) is shown now.
    _showErrorIfAny();
}

void KeyCardNew::_onProviderChanged() {
    _redraw();
}

void KeyCardNew::_showErrorIfAny() {
    // Held by value, so the text is still there after clearError. While the card or a parent is
    // hidden the error stays with the provider, for another card or for showEvent to pick up.
    const std::optional<QString> error = _connection.errorMessage();
    if (!error || !isVisible()) {
        return;
    }
    // Cleared first: the dialog's own redraws and the other cards must not show it again.
    _connection.clearError();
    showErrorDialog(this, _appState, *error);
}

// The model decides what a click means in its present state: nothing, disconnecting at once, or
// connecting, which may first need the user's consent.
QCoro::Task<void> KeyCardNew::connectButtonHandle() {
    if (!_model) {
        co_return;
    }
    const KeyCardModel::ConnectAction action = _model->connectAction();
    if (action == KeyCardModel::ConnectAction::ignore) {
        co_return;
    }
    if (action == KeyCardModel::ConnectAction::disconnect) {
        _model->startDisconnect();
        co_return;
    }
    // The key's model, not this card: the card may show another key by the time of the answer,
    // and the model goes only with its key.
    const QPointer<KeyCardModel> model = _model;
    if (model->needsForeignWarning()) {
        const std::optional<bool> answer = co_await AlienKeyDialog::show(
            this, _appState, _deployment.purchasePageUrl.value_or(QString()), false);
        // No answer (the dialog went away) counts as a refusal, like false: only an explicit true
        // goes on. The model is checked first because its key may have left the store while the
        // dialog was open.
        if (!model || answer != true) {
            co_return;
        }
    }
    model->startConnect();
}

QCoro::Task<void> KeyCardNew::updateKey() {
    if (!_model || !_model->vpnKey()->subscriptionLink) {
        co_return;
    }
    // Told where the list is, not on this card: it may show another key, or none, by then.
    const QPointer<KeyCardModel> model = _model;
    // Everything needed after the wait is taken into locals here, the app state as a reference to
    // the object itself, so that nothing below the co_await touches the card.
    const QPointer<QWidget> list = parentWidget();
    AppState& appState = _appState;
    const bool replaced = co_await model->updateKey();
    // A failure is told only while its key still exists and the list is on screen; otherwise it
    // passes silently.
    if (!replaced && model && list && list->isVisible()) {
        showErrorDialog(list, appState, appState.localeCustom().text(TextKey::notUpdateAccessKey));
    }
}

void KeyCardNew::showChangeLocationDialog() {
    if (!_model) {
        return;
    }
    // Any state other than connected, including those in between, gets the explanation instead of
    // the picker.
    if (_connection.state() != ConnectionProviderState::connect) {
        InformDialog::show(this,
                           _appState.localeCustom().text(TextKey::locationDialogWithoutConnection));
        return;
    }
    if (_model->isConnected()) {
        _openLocationPicker();
    }
    // Another key is connected: its own card opens the picker.
}

void KeyCardNew::showChangeSniDialog() {
    if (!_model) {
        return;
    }
    // The opposite condition to the location's: the mask can be changed only when fully
    // disconnected, so a connection still being made also leads to the explanation.
    if (_connection.state() != ConnectionProviderState::disconnect) {
        InformDialog::show(
            this, _appState.localeCustom().text(TextKey::notChangeSniDialogWithConnection));
        return;
    }
    // The dialog is created only once a navigator is found to take it; without one, nothing would
    // show it.
    if (Navigator* navigator = Navigator::of(this)) {
        auto* dialog = new ChangeSniDialog(_model->vpnKey(), _appState, _keys);
        navigator->showDialog(dialog, DialogOptions{false, ChangeSniDialog::barrierOpacity});
    }
}

void KeyCardNew::_openLocationPicker() {
    ChangeLocationDialog::show(this, _appState, _connection);
}

void KeyCardNew::_openKeyPage(const QString& keyId) {
    if (Navigator* navigator = Navigator::of(this)) {
        KeyPageNew::open(*navigator, _appState, _keys, _connection, _deployment, keyId);
    }
}
