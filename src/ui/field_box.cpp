/*
 * Wraps a line edit in a painted box that takes the focus separately from the field. Keys move the
 * focus both ways: Enter on the box starts a timer that focuses the field, and Enter in the field
 * returns the focus to the box. A mouse press skips the timer. Painting depends on which of the
 * two has the focus.
 */
#include "ui/field_box.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>

#include "ui/kit/border_painter_pressed.h"
#include "ui/kit/dotted_border_painter.h"
#include "ui/kit/kit_colors.h"
#include "ui/kit/size_factor.h"

namespace {
constexpr double lineWidthFraction = 0.003;
constexpr double focusInsetFraction = 0.015;
constexpr double heightFraction = 0.07;
}  // namespace

FieldBox::FieldBox(QLineEdit* field, QWidget* trailing, QWidget* parent)
    : QWidget(parent), _field(field), _caretTimer(new QTimer(this)) {
    setFocusPolicy(Qt::StrongFocus);
    // With a fixed vertical policy the layout uses the height from sizeHint(), while the width
    // grows with the space available.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    const int inset = scaledPixels(this, 0.018);
    row->setContentsMargins(inset, 0, inset, 0);
    row->setSpacing(scaledPixels(this, 0.01));
    _field->setParent(this);
    _field->setFrame(false);
    row->addWidget(_field, 1);
    if (trailing) {
        trailing->setParent(this);
        row->addWidget(trailing);
    }
    _caretTimer->setSingleShot(true);
    _caretTimer->setInterval(caretDelayMs);
    connect(_caretTimer, &QTimer::timeout, this, [this] {
        // If the box was hidden during the pause, the field must not take the focus.
        if (isVisible()) {
            _field->setFocus(Qt::OtherFocusReason);
        }
    });
    // Finishing the input gives the focus back to the box.
    connect(_field, &QLineEdit::returnPressed, this, [this] { setFocus(Qt::OtherFocusReason); });
}

QSize FieldBox::sizeHint() const {
    return {scaledPixels(this, 0.3), scaledPixels(this, heightFraction)};
}

void FieldBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), KitColors::white);
    BorderPainterPressed::paint(painter, rect(), sizeFactor(this) * lineWidthFraction);
    // False while the field is being edited, so the dotted rectangle shows only when the box
    // itself has the focus.
    if (hasFocus()) {
        DottedBorderPainter::paint(painter, rect(), sizeFactor(this) * focusInsetFraction);
    }
}

void FieldBox::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Select) {
        event->accept();
        // Starting a running timer restarts it, so the delay counts from the last press.
        _caretTimer->start();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FieldBox::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // Repaints so that the dotted rectangle appears; focusOutEvent() does the same to remove it.
    update();
}

void FieldBox::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void FieldBox::mousePressEvent(QMouseEvent* event) {
    // A click on the box's edge edits, as a click on the field itself does.
    _field->setFocus(Qt::MouseFocusReason);
    event->accept();
}
