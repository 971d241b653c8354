/*
 * Draws a turning arc, where each paint keeps the ticker going and each tick adds 12 degrees, so a
 * full turn takes 30 ticks or about a second.
 */
#include "ui/kit/spinner.h"

#include <QPainter>
#include <QPen>
#include <chrono>

#include "ui/kit/on_screen_ticker.h"
#include "ui/kit/size_factor.h"

namespace {
constexpr std::chrono::milliseconds frameInterval{33};
constexpr int degreesPerFrame = 12;
}  // namespace

Spinner::Spinner(const QColor& colour, QWidget* parent)
    : QWidget(parent), _colour(colour), _ticker(new OnScreenTicker(this, frameInterval)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The angle wraps from 348 to 0. QPainter counts positive angles counter-clockwise, so
    // paintEvent negates it.
    connect(_ticker, &OnScreenTicker::ticked, this,
            [this] { _angle = (_angle + degreesPerFrame) % 360; });
}

bool Spinner::isAnimating() const {
    return _ticker->isRunning();
}

void Spinner::setSideFraction(double fraction) {
    _sideFraction = fraction;
    updateGeometry();
}

QSize Spinner::sizeHint() const {
    const int side = static_cast<int>(sizeFactor(this) * _sideFraction);
    return {side, side};
}

void Spinner::paintEvent(QPaintEvent*) {
    _ticker->notePainted();
    const int side = std::min(width(), height());
    if (side <= 2) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double stroke = std::max(2.0, side * 0.12);
    // The pen is centred on the arc's line, so the box is one stroke smaller than the side to keep
    // the outer edge inside the widget: a side of 20 gives a stroke of 2.4 and a box of 17.6.
    QRectF arc(0, 0, side - stroke, side - stroke);
    arc.moveCenter(QRectF(rect()).center());
    QPen pen(_colour, stroke);
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    // A three-quarter arc that turns clockwise.
    painter.drawArc(arc, -_angle * 16, 270 * 16);
}
