/*
 * Paints one picture, fixed at construction, at about half the side of a square button's face, and
 * leaves the face bare when the picture cannot be loaded.
 */
#include "ui/kit/my_button_e.h"

#include <QPainter>
#include <utility>

#include "ui/kit/pictures.h"

namespace {
constexpr double focusInset = 0.01;
constexpr double defaultSide = 0.05;
}  // namespace

MyButtonE::MyButtonE(const QString& picture, const QString& accessibleName, QWidget* parent)
    : SquareKitButton(focusInset, defaultSide, accessibleName, parent), _picture(picture) {}

void MyButtonE::paintContent(QPainter& painter, const QRect& inner) {
    // A small picture: a quarter of the face is left around it.
    const int margin = inner.width() / 4;
    QRect area = inner.adjusted(margin, margin, -margin, -margin);
    if (isDown()) {
        area.translate(1, 1);
    }
    const qreal ratio = devicePixelRatioF();
    // Loaded in device pixels: at ratio 2 a 20 pixel area asks for 40, which drawCentred lays out
    // as 20 again.
    QPixmap pixmap = loadPicture(_picture, area.size() * ratio);
    if (pixmap.isNull()) {
        return;
    }
    drawCentred(painter, area, std::move(pixmap), ratio);
}
