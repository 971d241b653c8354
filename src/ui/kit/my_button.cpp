/*
 * Sizes and paints a button with a label, an optional icon and a loading state. Font, padding and
 * height are fractions of the size factor, worked out again for each size hint and paint. The
 * label is kept as QAbstractButton's text. Loading turns off KitButton's input handling and shows
 * a child spinner, which resizeEvent keeps centred while paintContent draws nothing.
 */
#include "ui/kit/my_button.h"

#include <QFontMetrics>
#include <QPainter>

#include "ui/kit/app_fonts.h"
#include "ui/kit/kit_colors.h"
#include "ui/kit/pictures.h"
#include "ui/kit/size_factor.h"
#include "ui/kit/spinner.h"

namespace {
constexpr double focusInset = 0.02;
constexpr double horizontalPadding = 0.03;
constexpr double iconGap = 0.012;
}  // namespace

MyButton::MyButton(const QString& label, const QColor& background, QWidget* parent)
    : KitButton(focusInset, parent) {
    setText(label);
    setBackground(background);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void MyButton::setLabel(const QString& label) {
    if (label == text()) {
        return;
    }
    setText(label);
    updateGeometry();
    update();
}

void MyButton::setLeadingIcon(const QString& assetPath) {
    _leadingIcon = assetPath;
    updateGeometry();
    update();
}

void MyButton::setLoading(bool loading) {
    if (loading == _loading) {
        return;
    }
    _loading = loading;
    setIgnoresInput(loading);
    if (loading && !_spinner) {
        // Made on first use: most buttons never load.
        _spinner = new Spinner(KitColors::darkBlue, this);
    }
    if (_spinner) {
        _spinner->setVisible(loading);
        // Places the spinner at once, since showing it does not resize the button; the null event
        // makes resizeEvent skip the base class.
        resizeEvent(nullptr);
    }
    update();
}

void MyButton::setFontFraction(double fraction) {
    _fontFraction = fraction;
    updateGeometry();
    update();
}

void MyButton::setHeightFraction(double fraction) {
    _heightFraction = fraction;
    updateGeometry();
}

QFont MyButton::_font() const {
    return AppFonts::talvo(sizeFactor(this) * _fontFraction);
}

// With a size factor of 1000, padding adds 60 pixels to the label's width and the height is 75, or
// more once the font is taller than 67 pixels.
QSize MyButton::sizeHint() const {
    const double sf = sizeFactor(this);
    const QFontMetrics metrics(_font());
    int width = metrics.horizontalAdvance(text()) + static_cast<int>(2 * sf * horizontalPadding);
    const int height = static_cast<int>(sf * _heightFraction);
    if (!_leadingIcon.isEmpty()) {
        width += metrics.height() + static_cast<int>(sf * iconGap);
    }
    return {width, std::max(height, metrics.height() + 8)};
}

// The minimum is a square of the preferred height, so a layout may make the button narrower than
// its label, which paintContent then elides.
QSize MyButton::minimumSizeHint() const {
    return {sizeHint().height(), sizeHint().height()};
}

void MyButton::resizeEvent(QResizeEvent* event) {
    if (_spinner) {
        const int side = std::max(4, height() / 2);
        _spinner->setGeometry((width() - side) / 2, (height() - side) / 2, side, side);
    }
    if (event) {
        KitButton::resizeEvent(event);
    }
}

void MyButton::paintContent(QPainter& painter, const QRect& inner) {
    if (_loading) {
        return;  // the spinner stands in for the content
    }
    const QFont font = _font();
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const int iconSide = metrics.height();
    const int gap = static_cast<int>(sizeFactor(this) * iconGap);
    QPixmap icon;
    if (!_leadingIcon.isEmpty()) {
        // The picture is requested in device pixels and then marked with the ratio: a side of 20
        // at ratio 2 asks for 40 pixels, drawn as 20. If it comes back null, the label gets the
        // icon's room.
        icon = loadPicture(_leadingIcon, QSize(iconSide, iconSide) * devicePixelRatioF());
        icon.setDevicePixelRatio(devicePixelRatioF());
    }
    const QString label = metrics.elidedText(text(), Qt::ElideRight,
                                             inner.width() - (icon.isNull() ? 0 : iconSide + gap));
    const int textWidth = metrics.horizontalAdvance(label);
    const int total = textWidth + (icon.isNull() ? 0 : iconSide + gap);
    // Icon, gap and label are centred as one block: 20 + 12 + 80 = 112 in an inner width of 200
    // leaves 44 on the left.
    int x = inner.left() + (inner.width() - total) / 2;
    // A pressed button's content moves with the sunken bevel.
    const int shift = isDown() ? 1 : 0;
    if (!icon.isNull()) {
        const QSize logical = icon.deviceIndependentSize().toSize();
        painter.drawPixmap(x + shift, inner.top() + (inner.height() - logical.height()) / 2 + shift,
                           icon);
        x += iconSide + gap;
    }
    // Lightness is the mean of the strongest and weakest channel, from 0 to 255:
    // KitColors::darkBlue has about 63 and gets a white label, KitColors::grey has 195 and gets a
    // black one.
    painter.setPen(background().lightness() < 110 ? KitColors::white : KitColors::black);
    painter.drawText(QRect(x + shift, inner.top() + shift, textWidth + 1, inner.height()),
                     Qt::AlignVCenter | Qt::AlignLeft, label);
}
