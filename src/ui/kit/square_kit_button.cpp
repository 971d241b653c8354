/*
 * Works out the square size hint from the size factor on each call, with fixed size policies so
 * that a layout keeps to it; setSide stores a new fraction and has the layout ask again.
 */
#include "ui/kit/square_kit_button.h"

#include "ui/kit/size_factor.h"

SquareKitButton::SquareKitButton(double focusInset, double side, const QString& accessibleName,
                                 QWidget* parent)
    : KitButton(focusInset, parent), _side(side) {
    setAccessibleName(accessibleName);
    setToolTip(accessibleName);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SquareKitButton::setSide(double fractionOfSizeFactor) {
    _side = fractionOfSizeFactor;
    updateGeometry();
}

QSize SquareKitButton::sizeHint() const {
    const int side = static_cast<int>(sizeFactor(this) * _side);
    return {side, side};
}
