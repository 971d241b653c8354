/*
 * Tracks the host and the dialog through event filters: a host resize refits the layer and then
 * its dialog, while a layout request from the dialog only re-places the dialog. Mouse presses,
 * releases and wheel turns that reach the layer stop here, and a press followed by a release on it
 * is what counts as a click.
 */
#include "ui/barrier.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <utility>

#include "ui/kit/size_factor.h"

namespace {
// The dialog keeps this fraction of the size factor free around it.
constexpr double marginFraction = 0.035;
}  // namespace

Barrier::Barrier(QWidget* host, QWidget* dialog, double opacity, bool dismissible)
    : QWidget(host), _host(host), _dialog(dialog), _opacity(opacity), _dismissible(dismissible) {
    setGeometry(host->rect());
    setFocusPolicy(Qt::NoFocus);
    host->installEventFilter(this);
    if (_dialog) {
        _dialog->setParent(this);
        _dialog->installEventFilter(this);
    }
    placeDialog();
}

void Barrier::placeDialog() {
    if (!_dialog) {
        return;
    }
    const int margin = static_cast<int>(sizeFactor(this) * marginFraction);
    const QRect available = rect().adjusted(margin, margin, -margin, -margin);
    const QSize hint = _dialog->sizeHint();
    // A hint of zero or less falls back to all the free width. With a host 393 wide and a margin
    // of 24, 345 is free, so a hint of 400 gives 345 and a hint of 300 stays 300.
    const int width =
        std::min(hint.width() > 0 ? hint.width() : available.width(), available.width());
    // The width is settled first because wrapped text gets its height from it.
    int height = _dialog->hasHeightForWidth() ? _dialog->heightForWidth(width) : hint.height();
    height = std::min(height > 0 ? height : available.height(), available.height());
    QRect frame(0, 0, width, height);
    frame.moveCenter(rect().center());
    _dialog->setGeometry(frame);
}

bool Barrier::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _host && event->type() == QEvent::Resize) {
        setGeometry(_host->rect());
        placeDialog();
    } else if (watched == _dialog && event->type() == QEvent::LayoutRequest) {
        // The dialog's texts changed (a language switch): its size may too.
        placeDialog();
    }
    return QWidget::eventFilter(watched, event);
}

void Barrier::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor black(0, 0, 0);
    black.setAlphaF(static_cast<float>(_opacity));
    painter.fillRect(rect(), black);
}

void Barrier::mousePressEvent(QMouseEvent* event) {
    // Nothing beneath may see the click.
    event->accept();
    _pressedHere = true;
}

void Barrier::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // Each release clears the flag, so a release without its own press on the layer cannot
    // dismiss.
    const bool wasPressed = std::exchange(_pressedHere, false);
    if (wasPressed && _dismissible && rect().contains(event->position().toPoint())) {
        Q_EMIT dismissed();
    }
}

void Barrier::wheelEvent(QWheelEvent* event) {
    event->accept();
}
