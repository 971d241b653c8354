#include "ui/kit/border_painter.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "ui/kit/kit_colors.h"

namespace {

// Lines are whole pixels so the bevel stays crisp at every window size.
int pixels(double lineWidth) {
    return std::max(1, static_cast<int>(std::lround(lineWidth)));
}

}  // namespace

void BorderPainter::paintBands(QPainter& painter, const QRect& rect, double lineWidth,
                               const QColor& topLeftOuter, const QColor& topLeftInner,
                               const QColor& bottomRightInner, const QColor& bottomRightOuter) {
    const int w = pixels(lineWidth);
    const QRect r = rect;
    painter.save();
    painter.setPen(Qt::NoPen);
    // Outer band: top and left first, then bottom and right over the two far corners.
    painter.fillRect(QRect(r.left(), r.top(), r.width(), w), topLeftOuter);
    painter.fillRect(QRect(r.left(), r.top(), w, r.height()), topLeftOuter);
    painter.fillRect(QRect(r.left(), r.bottom() - w + 1, r.width(), w), bottomRightOuter);
    painter.fillRect(QRect(r.right() - w + 1, r.top(), w, r.height()), bottomRightOuter);
    // Inner band, one line width further in.
    const QRect in = r.adjusted(w, w, -w, -w);
    if (in.width() > 0 && in.height() > 0) {
        painter.fillRect(QRect(in.left(), in.top(), in.width(), w), topLeftInner);
        painter.fillRect(QRect(in.left(), in.top(), w, in.height()), topLeftInner);
        painter.fillRect(QRect(in.left(), in.bottom() - w + 1, in.width(), w), bottomRightInner);
        painter.fillRect(QRect(in.right() - w + 1, in.top(), w, in.height()), bottomRightInner);
    }
    painter.restore();
}

void BorderPainter::paint(QPainter& painter, const QRect& rect, double lineWidth) {
    paintBands(painter, rect, lineWidth, KitColors::white, KitColors::bevelLight,
               KitColors::bevelDark, KitColors::black);
}
