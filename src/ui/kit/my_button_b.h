#pragma once

#include <QImage>
#include <QString>
#include <optional>

#include "ui/kit/kit_button.h"

// A square grey button with a picture: the header buttons and the picker's sort button. The
// path "qr" shows a QR code of "talvo" instead of a picture; the sort and update pictures get an
// inner margin. The accessible name is the localised name given (it has no text).
class MyButtonB : public KitButton {
    Q_OBJECT
public:
    MyButtonB(const QString& picture, const QString& accessibleName, QWidget* parent = nullptr);

    QString picture() const { return _picture; }
    void setPicture(const QString& picture);

    // The side as a fraction of the size factor (0.075 by default).
    void setSide(double fractionOfSizeFactor);
    std::optional<double> side() const { return _side; }

    QSize sizeHint() const override;

    static inline const QString qrPath = QStringLiteral("qr");

protected:
    void paintContent(QPainter& painter, const QRect& inner) override;

private:
    QString _picture;
    std::optional<double> _side;
    QImage _qr;
};
