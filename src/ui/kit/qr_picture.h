#pragma once

#include <QImage>
#include <QString>

// The QR code of `text` as a black-on-white image with one pixel per module and a quiet zone
// of `margin` modules; a null image when the text cannot be encoded.
QImage qrPicture(const QString& text, int margin = 2);
