#pragma once

#include <QImage>
#include <QString>

// How much of a QR code may be damaged and still read: more correction makes a denser code.
enum class QrCorrection { low, medium };

// The QR code of `text` with one pixel per module and a quiet zone of `margin` modules, black
// modules on white, or on transparent where `transparent`; a null image when the text cannot be
// encoded.
QImage qrPicture(const QString& text, int margin = 2,
                 QrCorrection correction = QrCorrection::medium, bool transparent = false);
