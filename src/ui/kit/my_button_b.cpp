/*
 * Paints a square button whose face is either a picture file or a generated QR code, chosen at
 * paint time by comparing the path with qrPath. The QR image is built at the first paint that
 * needs it and kept until the path changes; pictures are asked for again at each paint, at the
 * size the face then has.
 */
#include "ui/kit/my_button_b.h"

#include <QPainter>
#include <utility>

#include "ui/kit/kit_colors.h"
#include "ui/kit/pictures.h"
#include "ui/kit/qr_picture.h"

namespace {
constexpr double focusInset = 0.015;
constexpr double defaultSide = 0.075;

bool hasInnerMargin(const QString& picture) {
    return picture == QStringLiteral("assets/sort.webp") ||
           picture == QStringLiteral("assets/update.webp");
}
}  // namespace

MyButtonB::MyButtonB(const QString& picture, const QString& accessibleName, QWidget* parent)
    : SquareKitButton(focusInset, defaultSide, accessibleName, parent), _picture(picture) {}

void MyButtonB::setPicture(const QString& picture) {
    _picture = picture;
    _qr = QImage();
    update();
}

void MyButtonB::paintContent(QPainter& painter, const QRect& inner) {
    QRect area = inner;
    if (hasInnerMargin(_picture)) {
        // A sixth of the width goes on each side: a 42 pixel face gives a margin of 7 and a 28
        // pixel picture.
        const int margin = inner.width() / 6;
        area = inner.adjusted(margin, margin, -margin, -margin);
    }
    if (isDown()) {
        area.translate(1, 1);
    }
    if (_picture == qrPath) {
        if (_qr.isNull()) {
            _qr = qrPicture(QStringLiteral("talvo"), 1);
        }
        if (!_qr.isNull()) {
            // Whole pixels per module keep every module the same size.
            const int scale = std::max(1, std::min(area.width(), area.height()) / _qr.width());
            // The code is square, so its width serves for both sides: a 50 pixel area and a 23
            // module image give scale 2 and a 46 pixel target.
            QRect target(0, 0, scale * _qr.width(), scale * _qr.width());
            target.moveCenter(area.center());
            painter.drawImage(target, _qr);
        }
        return;
    }
    const qreal ratio = devicePixelRatioF();
    QPixmap pixmap = loadPicture(_picture, area.size() * ratio);
    if (pixmap.isNull()) {
        return;  // the grey face alone
    }
    drawCentred(painter, area, std::move(pixmap), ratio);
}
