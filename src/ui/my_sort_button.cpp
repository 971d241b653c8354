/*
 * Paints a label button whose fill colour tells whether it is active. setLabel() keeps the text
 * and the accessible name in step and asks for a new layout, since the width hint follows the
 * text. setActive() swaps the fill through setBackground(). Both return early when nothing
 * changes, which spares a needless layout or colour change.
 */
#include "ui/my_sort_button.h"

#include <QFontMetrics>
#include <QPainter>

#include "ui/kit/app_fonts.h"
#include "ui/kit/kit_colors.h"
#include "ui/kit/size_factor.h"

namespace {
constexpr double focusInset = 0.01;
constexpr double fontFraction = 0.024;
constexpr double heightFraction = 0.05;
}  // namespace

MySortButton::MySortButton(const QString& label, QWidget* parent) : KitButton(focusInset, parent) {
    setLabel(label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void MySortButton::setLabel(const QString& label) {
    if (label == text()) {
        return;
    }
    setText(label);
    setAccessibleName(label);
    updateGeometry();
}

void MySortButton::setActive(bool active) {
    if (active == _isActive) {
        return;
    }
    _isActive = active;
    setBackground(active ? activeColour : KitColors::grey);
}

QFont MySortButton::_font() const {
    return AppFonts::talvo(sizeFactor(this) * fontFraction);
}

QSize MySortButton::sizeHint() const {
    const QFontMetrics metrics(_font());
    return {metrics.horizontalAdvance(text()) + scaledPixels(this, 0.04),
            scaledPixels(this, heightFraction)};
}

void MySortButton::paintContent(QPainter& painter, const QRect& inner) {
    painter.setFont(_font());
    painter.setPen(KitColors::black);
    // A pressed button moves its label one pixel right and down.
    const QRect area = isDown() ? inner.translated(1, 1) : inner;
    const QFontMetrics metrics(painter.font());
    // A label wider than the button ends in an ellipsis instead of being cut at both sides by the
    // centring.
    painter.drawText(area, Qt::AlignCenter,
                     metrics.elidedText(text(), Qt::ElideRight, area.width()));
}
