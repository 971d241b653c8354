#include "ui/kit/qr_picture.h"

#include <qrencode.h>

QImage qrPicture(const QString& text, int margin) {
    const QByteArray utf8 = text.toUtf8();
    QRcode* code = QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_M);
    if (!code) {
        return {};
    }
    const int modules = code->width;
    const int side = modules + 2 * margin;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 0; y < modules; ++y) {
        for (int x = 0; x < modules; ++x) {
            // The lowest bit of each module byte says whether it is dark.
            if (code->data[y * modules + x] & 1) {
                image.setPixel(x + margin, y + margin, qRgb(0, 0, 0));
            }
        }
    }
    QRcode_free(code);
    return image;
}
