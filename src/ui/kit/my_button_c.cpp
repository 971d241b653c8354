/*
 * Paints a picture on a square button and lays a child spinner over the face while there is no
 * picture to show. The constructor and setPicture decide from the path alone; paintContent decides
 * again from the result of the load, so a path that cannot be loaded brings up the spinner only
 * once it is painted.
 */
#include "ui/kit/my_button_c.h"

#include <QPainter>
#include <utility>

#include "ui/kit/kit_colors.h"
#include "ui/kit/pictures.h"
#include "ui/kit/spinner.h"

namespace {
constexpr double focusInset = 0.01;
constexpr double defaultSide = 0.07;
}  // namespace

MyButtonC::MyButtonC(std::optional<QString> picture, bool padded, const QString& accessibleName,
                     QWidget* parent)
    : SquareKitButton(focusInset, defaultSide, accessibleName, parent),
      _picture(std::move(picture)),
      _padded(padded) {
    // Without a picture there is nothing to wait for; a picture is only tried when painted.
    _showSpinner(!_picture || _picture->isEmpty());
}

void MyButtonC::setPicture(std::optional<QString> picture) {
    _picture = std::move(picture);
    _showSpinner(!_picture || _picture->isEmpty());
    update();
}

bool MyButtonC::showsSpinner() const {
    // isHidden() tells the spinner's own state, so the answer holds even while the button's window
    // is not shown.
    return _spinner && !_spinner->isHidden();
}

void MyButtonC::_showSpinner(bool spin) {
    if (spin && !_spinner) {
        _spinner = new Spinner(KitColors::darkBlue, this);
        // A new spinner has no place yet and the button may not be resized again, so it is placed
        // at once. The null event makes resizeEvent skip the base class.
        resizeEvent(nullptr);
    }
    // Equal values mean the spinner is in the wrong state. The test matters because paintContent
    // calls this at each paint that has a path, and visibility should change only when the outcome
    // does.
    if (_spinner && _spinner->isHidden() == spin) {
        _spinner->setVisible(spin);
    }
}

void MyButtonC::resizeEvent(QResizeEvent* event) {
    if (_spinner) {
        const int side = std::max(4, height() / 2);
        _spinner->setGeometry((width() - side) / 2, (height() - side) / 2, side, side);
    }
    if (event) {
        KitButton::resizeEvent(event);
    }
}

void MyButtonC::paintContent(QPainter& painter, const QRect& inner) {
    if (!_picture || _picture->isEmpty()) {
        return;
    }
    QRect area = inner;
    if (_padded) {
        const int margin = inner.width() / 6;
        area = inner.adjusted(margin, margin, -margin, -margin);
    }
    if (isDown()) {
        area.translate(1, 1);
    }
    const qreal ratio = devicePixelRatioF();
    const QSize size = area.size() * ratio;
    // Failed loads are remembered by loadPicture, so repainting a broken picture stays cheap.
    QPixmap pixmap = loadPicture(*_picture, size);
    if (pixmap.isNull() && _picture->contains(QStringLiteral("flags_circle"))) {
        pixmap = loadPicture(roundFlagFallback, size);
    }
    _showSpinner(pixmap.isNull());
    if (pixmap.isNull()) {
        return;
    }
    drawCentred(painter, area, std::move(pixmap), ratio);
}
