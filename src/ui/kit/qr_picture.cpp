/*
 * Encodes text with libqrencode and copies the module matrix into an image, shifted by the margin
 * on both axes.
 */
#include "ui/kit/qr_picture.h"

#include <qrencode.h>

QImage qrPicture(const QString& text, int margin, QrCorrection correction, bool transparent) {
    const QByteArray utf8 = text.toUtf8();
    // Version 0 lets the library choose the smallest code that holds the text. The result belongs
    // to this function and is released by QRcode_free after copying.
    QRcode* code = QRcode_encodeString8bit(
        utf8.constData(), 0, correction == QrCorrection::low ? QR_ECLEVEL_L : QR_ECLEVEL_M);
    if (!code) {
        return {};
    }
    const int modules = code->width;
    // 21 modules with a margin of 2 give a side of 25.
    const int side = modules + 2 * margin;
    QImage image(side, side, transparent ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    image.fill(transparent ? Qt::transparent : Qt::white);
    for (int y = 0; y < modules; ++y) {
        for (int x = 0; x < modules; ++x) {
            // The lowest bit of each module byte says whether it is dark.
            if (code->data[y * modules + x] & 1) {
                image.setPixel(x + margin, y + margin, qRgba(0, 0, 0, 255));
            }
        }
    }
    QRcode_free(code);
    return image;
}
