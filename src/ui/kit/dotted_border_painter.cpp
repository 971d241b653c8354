/*
 * Draws the dashed focus rectangle out of small filled rectangles, the two horizontal sides first
 * and then the two vertical ones.
 */
#include "ui/kit/dotted_border_painter.h"

#include <QPainter>
#include <cmath>

#include "ui/kit/kit_colors.h"

namespace {
constexpr int dashLength = 2;
constexpr int dashPeriod = 5;
}  // namespace

void DottedBorderPainter::paint(QPainter& painter, const QRect& rect, double inset) {
    // Half the inset comes off each side: an inset of 20 gives d = 10, so a width of 100 shrinks
    // to 80.
    const int d = static_cast<int>(std::lround(inset / 2.0));
    const QRect r = rect.adjusted(d, d, -d, -d);
    if (r.width() < 1 || r.height() < 1) {
        return;
    }
    painter.save();
    const QColor& c = KitColors::black;
    // Each side's dashes are counted from the rectangle's top-left corner.
    for (int x = r.left(); x <= r.right(); x += dashPeriod) {
        // The last dash is cut at the edge: when x equals r.right(), one pixel is left and len is
        // 1.
        const int len = std::min(dashLength, r.right() - x + 1);
        painter.fillRect(QRect(x, r.top(), len, 1), c);
        painter.fillRect(QRect(x, r.bottom(), len, 1), c);
    }
    for (int y = r.top(); y <= r.bottom(); y += dashPeriod) {
        const int len = std::min(dashLength, r.bottom() - y + 1);
        painter.fillRect(QRect(r.left(), y, 1, len), c);
        painter.fillRect(QRect(r.right(), y, 1, len), c);
    }
    painter.restore();
}
