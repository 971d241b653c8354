#pragma once

#include <QRect>

class QPainter;

// The sunken bevel: black and dark grey at the top and left, light grey and white at the bottom
// and right.
class BorderPainterPressed {
public:
    static void paint(QPainter& painter, const QRect& rect, double lineWidth);
};
