/*
 * Builds a small dialog with a title bar and a wrapped explanation, and sizes it to fit that text.
 * The static show() creates it and waits on the navigator until it is closed; the close box goes
 * through the navigator as well. _retranslate() supplies the texts, once at construction and again
 * on each AppState change, and then asks for a new layout because sizeHint() depends on the body's
 * length.
 */
#include "ui/sni_settings_info_dialog.h"

#include <QLabel>
#include <QVBoxLayout>

#include "models/app_state.h"
#include "ui/kit/app_fonts.h"
#include "ui/kit/kit_colors.h"
#include "ui/kit/my_button_c.h"
#include "ui/kit/size_factor.h"
#include "ui/navigator.h"

namespace {
constexpr double widthFraction = 0.64;
constexpr double titleBarFraction = 0.06;
constexpr double titleFontFraction = 0.022;
constexpr double bodyFontFraction = 0.025;
constexpr double closeFraction = 0.045;
constexpr double paddingFraction = 0.025;
}  // namespace

SniSettingsInfoDialog::SniSettingsInfoDialog(AppState& appState, QWidget* parent)
    : BevelPanel(parent), _appState(appState) {
    // Promises Qt that painting covers every pixel, so Qt does not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    const int padding = scaledPixels(this, paddingFraction);
    // A line is at least 1 pixel at any scale, so the margins of two lines never fall below 2.
    const int line = std::max(1, scaledPixels(this, 0.003));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(2 * line, 2 * line, 2 * line, padding);
    column->setSpacing(0);

    _titleBar = new DialogFrame({.heightFraction = titleBarFraction,
                                 .titleFontFraction = titleFontFraction,
                                 .closeFraction = closeFraction,
                                 .sideMargin = padding / 2},
                                this);
    _close = _titleBar->closeButton();
    column->addWidget(_titleBar);

    _body = new QLabel(this);
    _body->setTextFormat(Qt::PlainText);
    _body->setWordWrap(true);
    _body->setAlignment(Qt::AlignCenter);
    _body->setFont(AppFonts::robotoMono(sizeFactor(this) * bodyFontFraction));
    _body->setContentsMargins(padding, padding, padding, 0);
    column->addWidget(_body, 1);

    connect(_close, &QAbstractButton::clicked, this, [this] {
        // With no navigator, or nothing to pop, the click is ignored. Otherwise the dialog names
        // itself as the one to close.
        if (Navigator* navigator = Navigator::of(this); navigator && navigator->canPop()) {
            navigator->closeDialog(this);
        }
    });
    _retranslate();
    connect(&_appState, &AppState::changed, this, &SniSettingsInfoDialog::_retranslate);
}

QString SniSettingsInfoDialog::description() const {
    return _body->text();
}

void SniSettingsInfoDialog::_retranslate() {
    const LocaleCustom& locale = _appState.localeCustom();
    const QString title = locale.text(TextKey::maskingSni);
    setAccessibleName(title);
    _titleBar->setTitle(title);
    _body->setText(locale.text(TextKey::trafficMaskingDescr));
    _close->setAccessibleName(locale.text(TextKey::close));
    // A translation may wrap to a different number of lines, so the old size hint no longer holds.
    updateGeometry();
}

QSize SniSettingsInfoDialog::sizeHint() const {
    const int width = scaledPixels(this, widthFraction);
    const QMargins margins = layout()->contentsMargins();
    // The body is measured at the width left inside the margins, since its height depends on where
    // the lines break. With a width of 640 and side margins of 6, it is measured at 628; the title
    // bar and the vertical margins are then added.
    const int height = margins.top() + margins.bottom() + scaledPixels(this, titleBarFraction) +
                       _body->heightForWidth(width - margins.left() - margins.right());
    return {width, height};
}

QCoro::Task<void> SniSettingsInfoDialog::show(QWidget* from, AppState& appState) {
    Navigator* navigator = Navigator::of(from);
    if (!navigator) {
        co_return;
    }
    // Created only after a navigator is found, so the early return leaves no dialog behind.
    auto* dialog = new SniSettingsInfoDialog(appState);
    const DialogOptions options{true, barrierOpacity};
    co_await navigator->showDialog(dialog, options);
}
