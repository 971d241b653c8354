#pragma once

#include <QRect>

class QColor;
class QPainter;

// The raised bevel: white and light grey at the top and left, dark grey and black at the bottom
// and right, each band one line width (0.3 % of the size factor) wide.
class BorderPainter {
public:
    static void paint(QPainter& painter, const QRect& rect, double lineWidth);

    // The outer and inner bands of either bevel, lines rounded to whole pixels (at least one).
    static void paintBands(QPainter& painter, const QRect& rect, double lineWidth,
                           const QColor& topLeftOuter, const QColor& topLeftInner,
                           const QColor& bottomRightInner, const QColor& bottomRightOuter);
};
