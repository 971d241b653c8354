#include "ui/sni_settings_info_dialog.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "models/app_state.h"
#include "ui/kit/app_fonts.h"
#include "ui/kit/border_painter.h"
#include "ui/kit/fill_background.h"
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
    : QWidget(parent), _appState(appState) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    const int padding = scaledPixels(this, paddingFraction);
    const int line = std::max(1, scaledPixels(this, 0.003));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(2 * line, 2 * line, 2 * line, padding);
    column->setSpacing(0);

    auto* titleBar = new QWidget(this);
    fillBackground(titleBar, KitColors::darkBlue);
    titleBar->setFixedHeight(scaledPixels(this, titleBarFraction));
    auto* titleRow = new QHBoxLayout(titleBar);
    titleRow->setContentsMargins(padding / 2, 0, padding / 2, 0);
    // Keeps the title centred against the close box; never shown.
    auto* balance = new MyButtonC(closePicture, false, QString(), titleBar);
    balance->setSide(closeFraction);
    QSizePolicy keepSpace = balance->sizePolicy();
    keepSpace.setRetainSizeWhenHidden(true);
    balance->setSizePolicy(keepSpace);
    balance->hide();
    _title = new QLabel(titleBar);
    _title->setTextFormat(Qt::PlainText);
    _title->setAlignment(Qt::AlignCenter);
    _title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _title->setFont(AppFonts::talvo(sizeFactor(this) * titleFontFraction));
    QPalette white = _title->palette();
    white.setColor(QPalette::WindowText, KitColors::white);
    _title->setPalette(white);
    _close = new MyButtonC(closePicture, false, QString(), titleBar);
    _close->setSide(closeFraction);
    titleRow->addWidget(balance);
    titleRow->addWidget(_title, 1);
    titleRow->addWidget(_close);
    column->addWidget(titleBar);

    _body = new QLabel(this);
    _body->setTextFormat(Qt::PlainText);
    _body->setWordWrap(true);
    _body->setAlignment(Qt::AlignCenter);
    _body->setFont(AppFonts::robotoMono(sizeFactor(this) * bodyFontFraction));
    _body->setContentsMargins(padding, padding, padding, 0);
    column->addWidget(_body, 1);

    connect(_close, &QAbstractButton::clicked, this, [this] {
        if (Navigator* navigator = Navigator::of(this); navigator && navigator->canPop()) {
            navigator->closeDialog(this);
        }
    });
    // The title is cut to the width its layout finally gives it.
    _title->installEventFilter(this);
    _retranslate();
    connect(&_appState, &AppState::changed, this, &SniSettingsInfoDialog::_retranslate);
}

bool SniSettingsInfoDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _title && event->type() == QEvent::Resize) {
        _elideTitle();
    }
    return QWidget::eventFilter(watched, event);
}

QString SniSettingsInfoDialog::description() const {
    return _body->text();
}

void SniSettingsInfoDialog::_retranslate() {
    const LocaleCustom& locale = _appState.localeCustom();
    _titleText = locale.text(TextKey::maskingSni);
    setAccessibleName(_titleText);
    _title->setAccessibleName(_titleText);
    _body->setText(locale.text(TextKey::trafficMaskingDescr));
    _close->setAccessibleName(locale.text(TextKey::close));
    _elideTitle();
    updateGeometry();
}

void SniSettingsInfoDialog::_elideTitle() {
    const int width = _title->width();
    _title->setText(width > 0
                        ? QFontMetrics(_title->font()).elidedText(_titleText, Qt::ElideRight, width)
                        : _titleText);
}

QSize SniSettingsInfoDialog::sizeHint() const {
    const int width = scaledPixels(this, widthFraction);
    const QMargins margins = layout()->contentsMargins();
    const int height = margins.top() + margins.bottom() + scaledPixels(this, titleBarFraction) +
                       _body->heightForWidth(width - margins.left() - margins.right());
    return {width, height};
}

void SniSettingsInfoDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), KitColors::grey);
    BorderPainter::paint(painter, rect(), sizeFactor(this) * 0.003);
}

QCoro::Task<void> SniSettingsInfoDialog::show(QWidget* from, AppState& appState) {
    Navigator* navigator = Navigator::of(from);
    if (!navigator) {
        co_return;
    }
    auto* dialog = new SniSettingsInfoDialog(appState);
    const DialogOptions options{true, barrierOpacity};
    co_await navigator->showDialog(dialog, options);
}
