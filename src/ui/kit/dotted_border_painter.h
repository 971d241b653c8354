#pragma once

#include <QRect>

class QPainter;

// The focus rectangle: 1-pixel black dashes, 2 pixels long, one starting every 5 pixels from the
// rectangle's top-left corner, on a rectangle whose sides lie inset / 2 inside the edges.
class DottedBorderPainter {
public:
    static void paint(QPainter& painter, const QRect& rect, double inset);
};
