/*
 * The grey goes down first because the bevel lies inside the same rectangle, over its edge.
 */
#include "ui/kit/bevel_panel.h"

#include <QPainter>

#include "ui/kit/border_painter.h"
#include "ui/kit/kit_colors.h"
#include "ui/kit/size_factor.h"

void BevelPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), KitColors::grey);
    BorderPainter::paint(painter, rect(), sizeFactor(this) * 0.003);
}
