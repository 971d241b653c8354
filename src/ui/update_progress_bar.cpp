/*
 * Paints a sunken frame and fills it from the left with equal blocks, one for each segment
 * reached. Setting the count schedules a repaint, and the geometry is worked out afresh in each
 * paint, so the blocks follow the widget's size.
 */
#include "ui/update_progress_bar.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "backend/update_download.h"
#include "ui/kit/border_painter_pressed.h"
#include "ui/kit/kit_colors.h"
#include "ui/kit/size_factor.h"

UpdateProgressBar::UpdateProgressBar(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void UpdateProgressBar::setSegments(int segments) {
    // Clamping here lets paintEvent loop up to _segments without running past the frame. An
    // unchanged count causes no repaint.
    segments = std::clamp(segments, 0, UpdateDownload::segmentsInBar);
    if (segments == _segments) {
        return;
    }
    _segments = segments;
    update();
}

QSize UpdateProgressBar::sizeHint() const {
    const double factor = sizeFactor(this);
    return {static_cast<int>(factor * 0.5), static_cast<int>(std::round(factor * 0.05))};
}

void UpdateProgressBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const double factor = sizeFactor(this);
    const int line = std::max(1, static_cast<int>(std::round(factor * 0.003)));
    painter.fillRect(rect(), KitColors::white);
    BorderPainterPressed::paint(painter, rect(), line);

    // Segments sit inside the sunken frame with one gap before each and one after the last.
    const int frame = 2 * line;
    const QRect inner = rect().adjusted(frame, frame, -frame, -frame);
    const int count = UpdateDownload::segmentsInBar;
    const double gap = std::max(1.0, factor * 0.003);
    // There is one more gap than there are segments. With 20 segments, an inner width of 488 and a
    // gap of 3, each is (488 - 63) / 20 = 21.25 wide; keeping the fraction makes the last one end
    // exactly one gap before the frame.
    const double width = (inner.width() - gap * (count + 1)) / count;
    for (int i = 0; i < _segments; ++i) {
        const double left = inner.left() + gap + i * (width + gap);
        painter.fillRect(QRectF(left, inner.top() + gap, width, inner.height() - 2 * gap),
                         KitColors::blue);
    }
}
