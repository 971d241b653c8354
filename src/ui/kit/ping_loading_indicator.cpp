/*
 * Paints four bars lit by a step counter. Painting and ticking feed each other: paintEvent reports
 * to the ticker, whose next tick advances _step, emits stepped and requests the repaint that shows
 * it. When the paints stop, _step keeps its value, so the animation later goes on from there.
 */
#include "ui/kit/ping_loading_indicator.h"

#include <QPainter>
#include <algorithm>

#include "ui/kit/kit_colors.h"
#include "ui/kit/on_screen_ticker.h"
#include "ui/kit/size_factor.h"

PingLoadingIndicator::PingLoadingIndicator(QWidget* parent)
    : QWidget(parent), _ticker(new OnScreenTicker(this, stepInterval)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(_ticker, &OnScreenTicker::ticked, this, [this] {
        _step = (_step + 1) % steps;
        Q_EMIT stepped(_step);
    });
}

bool PingLoadingIndicator::isAnimating() const {
    return _ticker->isRunning();
}

QSize PingLoadingIndicator::sizeHint() const {
    const int side = static_cast<int>(sizeFactor(this) * 0.035);
    return {side, side};
}

void PingLoadingIndicator::paintEvent(QPaintEvent*) {
    _ticker->notePainted();
    QPainter painter(this);
    const int side = std::min(width(), height());
    const QRect area((width() - side) / 2, (height() - side) / 2, side, side);
    // Four bars with gaps of half a bar between them, rising to the full height.
    const double unit = side / 5.5;
    // For a side of 22 the unit is 4: the bars start at 0, 6, 12 and 18 and are 5, 11, 16 and 22
    // high, standing on the same bottom row.
    for (int n = 1; n <= 4; ++n) {
        const int left = area.left() + static_cast<int>((n - 1) * unit * 1.5);
        const int barWidth = std::max(1, static_cast<int>(unit));
        const int barHeight = std::max(1, side * n / 4);
        const QRect bar(left, area.bottom() - barHeight + 1, barWidth, barHeight);
        painter.fillRect(bar, _step >= n ? KitColors::darkBlue : KitColors::unlitBar);
    }
}
