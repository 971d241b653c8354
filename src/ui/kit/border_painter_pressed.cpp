/*
 * Hands BorderPainter::paintBands the raised bevel's four colours in reverse order, so both bevels
 * share one geometry.
 */
#include "ui/kit/border_painter_pressed.h"

#include <QPainter>

#include "ui/kit/border_painter.h"
#include "ui/kit/kit_colors.h"

void BorderPainterPressed::paint(QPainter& painter, const QRect& rect, double lineWidth) {
    BorderPainter::paintBands(painter, rect, lineWidth, KitColors::black, KitColors::bevelDark,
                              KitColors::bevelLight, KitColors::white);
}
