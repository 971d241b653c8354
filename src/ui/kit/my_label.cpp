/*
 * Draws a tile with a picture, a small anchor over its corner and a text block below, all sized
 * from the size factor. sizeHint asks for room at the full font size. paintContent works with the
 * room really given and fits the font first, since the picture's side depends on the height of the
 * fitted text.
 */
#include "ui/kit/my_label.h"

#include <QFontMetrics>
#include <QPainter>
#include <utility>

#include "ui/kit/app_fonts.h"
#include "ui/kit/kit_colors.h"
#include "ui/kit/pictures.h"
#include "ui/kit/size_factor.h"

namespace {
constexpr double focusInset = 0.01;
constexpr double pictureFraction = 0.09;
constexpr double fontFraction = 0.026;
constexpr double gapFraction = 0.012;
// A long label (Russian words run long in the pixel face) shrinks down to this part of its
// size before its ends would be cut off.
constexpr double smallestFontScale = 0.6;

// The label's face, shrunk until its widest line fits `width`.
QFont fittedFont(const QString& text, double sf, int width) {
    QFont font = AppFonts::talvo(sf * fontFraction);
    // Each step takes 5 % of the full size off. If even the last font tried is too wide it is
    // returned all the same, so a very long label can still overrun.
    for (double scale = 1.0; scale >= smallestFontScale; scale -= 0.05) {
        font = AppFonts::talvo(sf * fontFraction * scale);
        if (QFontMetrics(font).size(0, text).width() <= width) {
            break;
        }
    }
    return font;
}
}  // namespace

MyLabel::MyLabel(const QString& picture, const QString& label, QWidget* parent)
    : KitButton(focusInset, parent), _picture(picture) {
    setText(label);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void MyLabel::setLabel(const QString& label) {
    if (label == text()) {
        return;
    }
    setText(label);
    // The label takes part in sizeHint(), so the layout has to measure the tile again.
    updateGeometry();
    update();
}

QSize MyLabel::sizeHint() const {
    const double sf = sizeFactor(this);
    const QFontMetrics metrics(AppFonts::talvo(sf * fontFraction));
    const QSize textSize = metrics.size(0, text());
    const int picture = static_cast<int>(sf * pictureFraction);
    const int pad = static_cast<int>(sf * gapFraction);
    // At the default size factor of 572.5 the picture is 51 and the pad 6, so a text of 60 x 15
    // gives a tile of 72 x 84.
    return {std::max(picture, textSize.width()) + 2 * pad, picture + textSize.height() + 3 * pad};
}

void MyLabel::paintBackground(QPainter&) {
    // A link tile shows the page's own background.
}

void MyLabel::paintContent(QPainter& painter, const QRect& inner) {
    const double sf = sizeFactor(this);
    const int pad = static_cast<int>(sf * gapFraction);
    const QFont font = fittedFont(text(), sf, inner.width());
    const QFontMetrics metrics(font);
    const int textHeight = metrics.size(0, text()).height();
    // The picture gives way when the tile is short, but never below one pixel: 70 pixels of height
    // less 15 of text and three pads of 6 leave a side of 37 instead of 51.
    const int side = std::max(
        1, std::min(static_cast<int>(sf * pictureFraction), inner.height() - textHeight - 3 * pad));
    const int top = inner.top() + (inner.height() - side - textHeight - pad) / 2;
    const QRect pictureRect(inner.left() + (inner.width() - side) / 2, top, side, side);
    const qreal ratio = devicePixelRatioF();
    QPixmap pixmap = loadPicture(_picture, pictureRect.size() * ratio);
    if (!pixmap.isNull()) {
        drawCentred(painter, pictureRect, std::move(pixmap), ratio);
    }
    // The anchor marks the tile as a link, over the picture's lower-left corner.
    const int anchorSide = std::max(1, side / 3);
    QPixmap anchor = loadPicture(anchorPicture, QSize(anchorSide, anchorSide) * ratio);
    if (!anchor.isNull()) {
        anchor.setDevicePixelRatio(ratio);
        // About a quarter of the anchor hangs out to the left and below: on a 51 pixel picture it
        // is 17 wide, starts 4 pixels left of the picture and 12 above its bottom row.
        painter.drawPixmap(pictureRect.left() - anchorSide / 4,
                           pictureRect.bottom() - anchorSide * 3 / 4, anchor);
    }
    painter.setFont(font);
    painter.setPen(KitColors::white);
    const QRect textRect(inner.left(), pictureRect.bottom() + pad, inner.width(),
                         inner.bottom() - pictureRect.bottom() - pad);
    painter.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop, text());
}
