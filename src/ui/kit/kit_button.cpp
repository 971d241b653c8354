#include "ui/kit/kit_button.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <cmath>

#include "ui/kit/border_painter.h"
#include "ui/kit/border_painter_pressed.h"
#include "ui/kit/dotted_border_painter.h"
#include "ui/kit/kit_accessible.h"
#include "ui/kit/kit_colors.h"
#include "ui/kit/size_factor.h"

namespace {
constexpr double lineWidthFraction = 0.003;

bool isActivationKey(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
}

// A field that takes typed text. The key field's shortened view is read-only and still takes
// typing (a character replaces the whole text), so any line edit counts.
bool takesTyping(const QWidget* w) {
    return w && (qobject_cast<const QLineEdit*>(w) || w->testAttribute(Qt::WA_InputMethodEnabled));
}
}  // namespace

KitButton::KitButton(double focusInset, QWidget* parent)
    : QAbstractButton(parent), _focusInset(focusInset), _background(KitColors::grey) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    KitAccessible::install();
}

void KitButton::setBackground(const QColor& colour) {
    _background = colour;
    update();
}

// A button held down at this moment is raised here, because its release will no longer reach the
// base class.
void KitButton::setIgnoresInput(bool ignore) {
    _ignoresInput = ignore;
    if (ignore && isDown()) {
        setDown(false);
    }
    update();
}

double KitButton::lineWidth() const {
    return sizeFactor(this) * lineWidthFraction;
}

double KitButton::focusInsetPixels() const {
    return sizeFactor(this) * _focusInset;
}

void KitButton::paintBackground(QPainter& painter) {
    painter.fillRect(rect(), _background);
}

void KitButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintBackground(painter);
    QRect inner = rect();
    if (hasBevel()) {
        if (drawsSunken()) {
            BorderPainterPressed::paint(painter, rect(), lineWidth());
        } else {
            BorderPainter::paint(painter, rect(), lineWidth());
        }
        // Must round as BorderPainter does, since the bevel is two bands of w: a line width of 2.4
        // gives w = 2 and takes 4 pixels off each side.
        const int w = std::max(1, static_cast<int>(std::lround(lineWidth())));
        inner = rect().adjusted(2 * w, 2 * w, -2 * w, -2 * w);
    }
    paintContent(painter, inner);
    if (hasFocus() && showsFocusRectangle()) {
        DottedBorderPainter::paint(painter, rect(), focusInsetPixels());
    }
}

void KitButton::enterEvent(QEnterEvent* event) {
    // The pointer carries the keyboard focus with it, except away from a field being typed in:
    // passing over a button on the way must not swallow the next keys or let Space press it.
    if (!takesTyping(QApplication::focusWidget())) {
        setFocus(Qt::MouseFocusReason);
    }
    QAbstractButton::enterEvent(event);
}

void KitButton::leaveEvent(QEvent* event) {
    if (hasFocus()) {
        clearFocus();
    }
    QAbstractButton::leaveEvent(event);
}

void KitButton::mousePressEvent(QMouseEvent* event) {
    if (_ignoresInput) {
        // Accepting without acting keeps the press from going on to the parent widget.
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton) {
        _pressPosition = event->position().toPoint();
        _dragging = false;
    }
    QAbstractButton::mousePressEvent(event);
}

void KitButton::mouseReleaseEvent(QMouseEvent* event) {
    if (_ignoresInput) {
        event->accept();
        return;
    }
    // After a drag the button is no longer down, so the release runs nothing.
    QAbstractButton::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton) {
        _dragging = false;
    }
}

void KitButton::mouseMoveEvent(QMouseEvent* event) {
    if (_ignoresInput) {
        event->accept();
        return;
    }
    // Manhattan length adds both directions: with a drag distance of 10, moving 6 across and 4
    // down already starts a drag.
    if (!_dragging && (event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - _pressPosition).manhattanLength() >=
            QApplication::startDragDistance()) {
        _dragging = true;
        setDown(false);
    }
    if (_dragging) {
        // Coming back over the button does not press it again.
        event->accept();
        return;
    }
    QAbstractButton::mouseMoveEvent(event);
}

void KitButton::keyPressEvent(QKeyEvent* event) {
    // Enter on the number pad carries the keypad modifier, so that one is let through; with Ctrl,
    // Alt or Shift held, the key is left to the base class.
    if (!isActivationKey(event->key()) || event->modifiers() & ~Qt::KeypadModifier) {
        QAbstractButton::keyPressEvent(event);
        return;
    }
    // Accepted before the checks below, so an ignored or repeated key does not travel on to the
    // parent either.
    event->accept();
    if (_ignoresInput || event->isAutoRepeat()) {
        return;
    }
    // The action may close the dialog holding this button.
    QPointer<KitButton> self(this);
    click();
    if (self && self->hasFocus()) {
        self->clearFocus();
    }
}

void KitButton::keyReleaseEvent(QKeyEvent* event) {
    // The press already activated the button; Space must not click it a second time.
    if (isActivationKey(event->key())) {
        event->accept();
        return;
    }
    QAbstractButton::keyReleaseEvent(event);
}

void KitButton::focusInEvent(QFocusEvent* event) {
    QAbstractButton::focusInEvent(event);
    update();
}

void KitButton::focusOutEvent(QFocusEvent* event) {
    QAbstractButton::focusOutEvent(event);
    update();
}
