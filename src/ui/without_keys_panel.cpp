/*
 * Builds the window shown in place of the key cards: a title bar, a picture, a description and
 * three buttons. The widgets that carry translated text start empty and are filled by
 * _retranslate(), at the end of construction and on each AppState change. Two buttons open other
 * screens through the navigator found at the click, passing on the references kept here, so those
 * objects must outlive the panel. The third passes the configured purchase address to
 * openWebPage().
 */
#include "ui/without_keys_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

#include "core/deployment_settings.h"
#include "core/log.h"
#include "models/app_state.h"
#include "ui/key_page_new.h"
#include "ui/kit/app_fonts.h"
#include "ui/kit/fill_background.h"
#include "ui/kit/kit_colors.h"
#include "ui/kit/my_button.h"
#include "ui/kit/my_button_b.h"
#include "ui/kit/pictures.h"
#include "ui/kit/size_factor.h"
#include "ui/navigator.h"
#include "ui/qr_adding_key_screen.h"
#include "ui/web_page.h"

namespace {
// Sizes are fractions of the size factor, so the parts of the panel keep their proportions when
// the scale changes.
constexpr double titleBarFraction = 0.07;
constexpr double titleFontFraction = 0.028;
constexpr double pictureFraction = 0.16;
constexpr double bodyFontFraction = 0.025;
constexpr double paddingFraction = 0.02;
constexpr double buttonFontFraction = 0.021;
}  // namespace

WithoutKeysPanel::WithoutKeysPanel(AppState& appState, ConnectionProvider& connection,
                                   VpnKeysProvider& keyStore, const DeploymentSettings& settings,
                                   QWidget* parent)
    : BevelPanel(parent),
      _appState(appState),
      _connection(connection),
      _keys(keyStore),
      _settings(settings) {
    const int padding = scaledPixels(this, paddingFraction);
    // The line is held at 1 pixel or more, so at a very small scale the side and top margins are
    // still 2 pixels.
    const int line = std::max(1, scaledPixels(this, 0.003));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(2 * line, 2 * line, 2 * line, padding);
    column->setSpacing(padding);

    auto* titleBar = new QWidget(this);
    fillBackground(titleBar, KitColors::darkBlue);
    titleBar->setFixedHeight(scaledPixels(this, titleBarFraction));
    auto* titleRow = new QHBoxLayout(titleBar);
    titleRow->setContentsMargins(padding, 0, padding, 0);
    titleRow->setSpacing(padding / 2);
    // This local is the picture in the title bar. The key store is the parameter keyStore, kept as
    // _keys.
    auto* keys = new QLabel(titleBar);
    // The picture takes 65 % of the bar's height: in a bar of 100 pixels it is about 65 on a side,
    // which leaves room above and below.
    const int keysSide = scaledPixels(this, titleBarFraction * 0.65);
    keys->setFixedSize(keysSide, keysSide);
    keys->setPixmap(loadPicture(QStringLiteral("assets/keys.webp"), QSize(keysSide, keysSide)));
    // The title is a fixed text set once; _retranslate() does not touch it.
    auto* title = new QLabel(titleText, titleBar);
    title->setFont(AppFonts::talvo(sizeFactor(this) * titleFontFraction));
    QPalette white = title->palette();
    white.setColor(QPalette::WindowText, KitColors::white);
    title->setPalette(white);
    titleRow->addWidget(keys);
    titleRow->addWidget(title, 1);
    column->addWidget(titleBar);

    auto* floppy = new QLabel(this);
    const int floppySide = scaledPixels(this, pictureFraction);
    floppy->setPixmap(
        loadPicture(QStringLiteral("assets/fdd.webp"), QSize(floppySide, floppySide)));
    // The label is as wide as the column, so the picture has to be centred inside it.
    floppy->setAlignment(Qt::AlignCenter);
    column->addWidget(floppy);

    _description = new QLabel(this);
    _description->setTextFormat(Qt::PlainText);
    _description->setWordWrap(true);
    _description->setAlignment(Qt::AlignCenter);
    _description->setFont(AppFonts::robotoMono(sizeFactor(this) * bodyFontFraction));
    _description->setContentsMargins(padding, 0, padding, 0);
    column->addWidget(_description);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(padding, 0, padding, 0);
    row->setSpacing(padding / 2);
    // setSide() takes a fraction of the size factor, so the text button's height in pixels is
    // divided by that factor: 50 pixels at a factor of 1000 give 0.05. The height must be read
    // after setFontFraction(), because the font size can change it.
    _qr = new MyButtonB(MyButtonB::qrPath, QString(), this);
    _enterKey = new MyButton(QString(), KitColors::grey, this);
    _enterKey->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The pixel face is wide: a smaller size keeps the longer Russian label whole.
    _enterKey->setFontFraction(buttonFontFraction);
    // The QR button is as tall as the text button beside it.
    _qr->setSide(static_cast<double>(_enterKey->sizeHint().height()) / sizeFactor(this));
    row->addWidget(_qr);
    // The stretch gives the text button all the width the square QR button leaves.
    row->addWidget(_enterKey, 1);
    column->addLayout(row);

    _buyNewKey = new MyButton(QString(), KitColors::grey, this);
    _buyNewKey->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _buyNewKey->setFontFraction(buttonFontFraction);
    // The button gets a row of its own for the side padding: the column's side margins cover only
    // the frame, and this lines it up with the row above.
    auto* buyRow = new QHBoxLayout;
    buyRow->setContentsMargins(padding, 0, padding, 0);
    buyRow->addWidget(_buyNewKey);
    column->addLayout(buyRow);

    connect(_qr, &QAbstractButton::clicked, this, &WithoutKeysPanel::_openQrScreen);
    connect(_enterKey, &QAbstractButton::clicked, this, &WithoutKeysPanel::_openKeyPage);
    connect(_buyNewKey, &QAbstractButton::clicked, this, &WithoutKeysPanel::buyNewKey);
    // Runs once directly, as the signal reports only later changes. All the widgets it writes to
    // must exist by now.
    _retranslate();
    connect(&_appState, &AppState::changed, this, &WithoutKeysPanel::_retranslate);
}

void WithoutKeysPanel::_retranslate() {
    const LocaleCustom& locale = _appState.localeCustom();
    _description->setText(locale.text(TextKey::withoutKeyDescription));
    _qr->setAccessibleName(locale.text(TextKey::qrCode));
    // The button shows a picture and no text, so the tooltip repeats the accessible name for
    // pointer users. The name has to be set first, since it is read back here.
    _qr->setToolTip(_qr->accessibleName());
    _enterKey->setLabel(locale.text(TextKey::enterKey));
    _buyNewKey->setLabel(locale.text(TextKey::buyNewKey));
}

bool WithoutKeysPanel::buyNewKey() {
    // A missing address becomes an empty QUrl, which is not valid, so openWebPage() refuses it and
    // the result is false. The button's click ignores the result, so nothing happens on screen
    // then.
    return openWebPage(QUrl(_settings.buyKeyUrl.value_or(QString())));
}

void WithoutKeysPanel::_openQrScreen() {
    // Without a navigator above the panel the click does nothing.
    if (Navigator* navigator = Navigator::of(this)) {
        QrAddingKeyScreen::open(*navigator, _appState, _keys, _settings);
    }
}

void WithoutKeysPanel::_openKeyPage() {
    if (Navigator* navigator = Navigator::of(this)) {
        // Unlike the QR screen, the key page is also given the connection, which is the only use
        // this panel makes of _connection.
        KeyPageNew::open(*navigator, _appState, _keys, _connection, _settings);
    }
}
