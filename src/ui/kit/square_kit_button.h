#pragma once

#include "ui/kit/kit_button.h"

// A picture-only square button of the kit (MyButtonB, MyButtonC, MyButtonE): its side is a
// fraction of the size factor, and the localised name it is given is its accessible name and
// tool tip, since it shows no text.
class SquareKitButton : public KitButton {
    Q_OBJECT
public:
    SquareKitButton(double focusInset, double side, const QString& accessibleName,
                    QWidget* parent = nullptr);

    // The side as a fraction of the size factor.
    void setSide(double fractionOfSizeFactor);

    QSize sizeHint() const override;

private:
    double _side;
};
