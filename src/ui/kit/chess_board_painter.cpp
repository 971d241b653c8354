#include "ui/kit/chess_board_painter.h"

#include <QBrush>
#include <QImage>
#include <QPainter>

#include "ui/kit/kit_colors.h"

void ChessBoardPainter::paint(QPainter& painter, const QRect& rect) {
    // One 4 x 4 tile holds the four cells; the brush repeats it from the rectangle's corner.
    QImage tile(4, 4, QImage::Format_RGB32);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const bool white = ((x / 2) + (y / 2)) % 2 == 0;
            tile.setPixelColor(x, y, white ? KitColors::white : KitColors::grey);
        }
    }
    QBrush brush(tile);
    brush.setTransform(QTransform::fromTranslate(rect.left(), rect.top()));
    painter.fillRect(rect, brush);
}
