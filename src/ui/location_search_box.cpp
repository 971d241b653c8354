/*
 * Wraps a frameless line edit in a box that draws the border, the magnifier and the focus mark
 * itself. The field holds the text and its changes are passed on as the box's own signal. Focus
 * can rest on the field while typing or on the box after Return, and the mark is drawn for both,
 * so the box watches the field's focus events through an event filter besides handling its own.
 */
#include "ui/location_search_box.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

#include "ui/kit/app_fonts.h"
#include "ui/kit/border_painter_pressed.h"
#include "ui/kit/dotted_border_painter.h"
#include "ui/kit/kit_colors.h"
#include "ui/kit/size_factor.h"

namespace {
constexpr double heightFraction = 0.062;
constexpr double fontFraction = 0.024;
constexpr double focusInset = 0.012;
constexpr double lineWidthFraction = 0.003;
}  // namespace

LocationSearchBox::LocationSearchBox(QWidget* parent)
    : QWidget(parent), _field(new QLineEdit(this)) {
    setFocusPolicy(Qt::ClickFocus);
    // Qt then does not clear the background before a paint, so paintEvent has to cover the whole
    // box; its white fill does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _field->setFrame(false);
    _field->setPlaceholderText(hint);
    _field->setAccessibleName(hint);
    _field->setFont(AppFonts::robotoMono(sizeFactor(this) * fontFraction));
    QPalette white = _field->palette();
    white.setColor(QPalette::Base, KitColors::white);
    white.setColor(QPalette::Text, KitColors::black);
    _field->setPalette(white);
    _field->installEventFilter(this);
    connect(_field, &QLineEdit::textChanged, this, &LocationSearchBox::textChanged);
}

QString LocationSearchBox::text() const {
    return _field->text();
}

QSize LocationSearchBox::sizeHint() const {
    return {scaledPixels(this, 0.4), scaledPixels(this, heightFraction)};
}

// At a height of 60 the icon is 30 by 30 at 15, 15. resizeEvent repeats the left gap after it, so
// the field starts at 60.
QRect LocationSearchBox::_iconRect() const {
    const int side = height() / 2;
    return {height() / 4, (height() - side) / 2, side, side};
}

void LocationSearchBox::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QRect icon = _iconRect();
    const int left = icon.right() + 1 + icon.left();
    // A child paints over its parent, so the field stays at least 2 pixels clear of the top, right
    // and bottom edges, where the box draws its border.
    const int inset = std::max(2, scaledPixels(this, focusInset));
    _field->setGeometry(left, inset, std::max(0, width() - left - inset), height() - 2 * inset);
}

bool LocationSearchBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _field) {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                // The editing ends; the box keeps the focus and the text stays.
                setFocus(Qt::OtherFocusReason);
                // The key stops here, so the field does not see it and emits no returnPressed.
                return true;
            }
        } else if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            // The focus mark is painted by the box, which would not repaint by itself when only
            // the field's focus changes. The event still goes on to the field.
            update();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void LocationSearchBox::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void LocationSearchBox::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void LocationSearchBox::mousePressEvent(QMouseEvent* event) {
    // A click beside the text (on the magnifier) starts typing as well.
    _field->setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

void LocationSearchBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), KitColors::white);
    BorderPainterPressed::paint(painter, rect(), sizeFactor(this) * lineWidthFraction);

    // The magnifier on a pixel grid: a square ring and a stepped handle.
    const QRect icon = _iconRect();
    // The icon is a grid of eight cells of px each, rounded down but at least 1. At a width of 32
    // a cell is 4 and the ring 20, five cells.
    const int px = std::max(1, icon.width() / 8);
    const QColor ink = KitColors::black;
    const int ring = 5 * px;
    const QRect lens(icon.left(), icon.top(), ring, ring);
    // The four sides stop one cell short of the corners, which makes the square ring look round.
    painter.fillRect(QRect(lens.left() + px, lens.top(), ring - 2 * px, px), ink);
    painter.fillRect(QRect(lens.left() + px, lens.top() + ring - px, ring - 2 * px, px), ink);
    painter.fillRect(QRect(lens.left(), lens.top() + px, px, ring - 2 * px), ink);
    painter.fillRect(QRect(lens.left() + ring - px, lens.top() + px, px, ring - 2 * px), ink);
    // Each step is two cells square and one cell further along the diagonal, so they overlap. At
    // px 4 they start at 16, 20 and 24: the first fills the ring's open lower right corner and the
    // last ends at 32, the icon's edge.
    for (int step = 0; step < 3; ++step) {
        painter.fillRect(QRect(lens.left() + ring + step * px - px,
                               lens.top() + ring + step * px - px, 2 * px, 2 * px),
                         ink);
    }

    if (hasFocus() || _field->hasFocus()) {
        DottedBorderPainter::paint(painter, rect(), sizeFactor(this) * focusInset);
    }
}
