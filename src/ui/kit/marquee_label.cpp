/*
 * Draws one line of text and, while it is wider than the widget, shifts it left a little on each
 * tick. The tick handler advances _offset, and painting reads it and reports back to the ticker
 * only when the text scrolls. Both depend on the cached text width, which a new text or font
 * invalidates.
 */
#include "ui/kit/marquee_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <cmath>

#include "ui/kit/on_screen_ticker.h"
#include "ui/kit/size_factor.h"

MarqueeLabel::MarqueeLabel(QWidget* parent)
    : QWidget(parent), _colour(Qt::black), _ticker(new OnScreenTicker(this, frameInterval)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(_ticker, &OnScreenTicker::ticked, this, [this] {
        const int period = _textWidth();
        if (!scrolls() || period <= 0) {
            _offset = 0;
            return;
        }
        // With a size factor of 1000, a step is 1000 * 0.05 * 0.04 = 2 pixels.
        const double step =
            sizeFactor(this) * speed * std::chrono::duration<double>(frameInterval).count();
        // Wrapping keeps the remainder, so the loop does not jump: 299.5 + 2 with a period of 300
        // becomes 1.5.
        _offset = std::fmod(_offset + step, period);
    });
}

void MarqueeLabel::setText(const QString& text) {
    if (text == _text) {
        return;
    }
    _text = text;
    _laidOut = QStaticText(text.left(maxLength));
    _laidOut.setTextFormat(Qt::PlainText);
    // A negative width means not measured yet; _textWidth() measures on its next call.
    _measuredWidth = -1;
    _offset = 0;
    update();
}

void MarqueeLabel::setColor(const QColor& colour) {
    _colour = colour;
    update();
}

int MarqueeLabel::_textWidth() const {
    if (_measuredWidth < 0) {
        _measuredWidth = QFontMetrics(font()).horizontalAdvance(_laidOut.text());
    }
    return _measuredWidth;
}

bool MarqueeLabel::scrolls() const {
    return width() > 0 && _textWidth() > width();
}

QSize MarqueeLabel::sizeHint() const {
    return {_textWidth(), QFontMetrics(font()).height()};
}

void MarqueeLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        _measuredWidth = -1;
        _laidOut.prepare(QTransform(), font());
    }
    QWidget::changeEvent(event);
}

void MarqueeLabel::paintEvent(QPaintEvent*) {
    if (_text.isEmpty()) {
        return;
    }
    QPainter painter(this);
    painter.setPen(_colour);
    painter.setFont(font());
    const QFontMetrics metrics(font());
    // drawText places text by its baseline, while drawStaticText below takes the top-left corner.
    const int baseline = (height() - metrics.height()) / 2 + metrics.ascent();
    if (!scrolls()) {
        _offset = 0;
        painter.drawText(0, baseline, metrics.elidedText(_laidOut.text(), Qt::ElideRight, width()));
        return;
    }
    _ticker->notePainted();
    // Two copies back to back cover the room whatever the offset.
    const int period = _textWidth();
    const double top = (height() - metrics.height()) / 2.0;
    painter.drawStaticText(QPointF(-_offset, top), _laidOut);
    // With a period of 300 and an offset of 120 the copies start at -120 and 180; the second
    // reaches 480, past the right edge, as scrolling text is wider than the label.
    painter.drawStaticText(QPointF(period - _offset, top), _laidOut);
}
