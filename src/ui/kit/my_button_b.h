#pragma once

#include <QImage>
#include <QString>

#include "ui/kit/square_kit_button.h"

// A square grey button with a picture: the header buttons and the picker's sort button. The
// path "qr" shows a QR code of "talvo" instead of a picture; the sort and update pictures get an
// inner margin. The accessible name is the localised name given (it has no text).
class MyButtonB : public SquareKitButton {
    Q_OBJECT
public:
    MyButtonB(const QString& picture, const QString& accessibleName, QWidget* parent = nullptr);

    QString picture() const { return _picture; }
    void setPicture(const QString& picture);

    static inline const QString qrPath = QStringLiteral("qr");

protected:
    void paintContent(QPainter& painter, const QRect& inner) override;

private:
    QString _picture;
    QImage _qr;
};
