#pragma once

#include <QRect>

class QPainter;

// The selection pattern: 2 x 2 pixel cells, white and grey, white at the top-left corner.
class ChessBoardPainter {
public:
    static void paint(QPainter& painter, const QRect& rect);
};
