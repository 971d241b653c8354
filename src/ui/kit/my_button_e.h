#pragma once

#include <QString>

#include "ui/kit/kit_button.h"

// A square grey button with a small inset picture: the key card's help and change buttons.
class MyButtonE : public KitButton {
    Q_OBJECT
public:
    MyButtonE(const QString& picture, const QString& accessibleName, QWidget* parent = nullptr);

    QString picture() const { return _picture; }

    // The side as a fraction of the size factor (0.05 by default).
    void setSide(double fractionOfSizeFactor);

    QSize sizeHint() const override;

protected:
    void paintContent(QPainter& painter, const QRect& inner) override;

private:
    QString _picture;
    double _side = 0.05;
};
