#include "ui/kit/on_screen_ticker.h"

#include <QWidget>

OnScreenTicker::OnScreenTicker(QWidget* widget, std::chrono::milliseconds interval)
    : QObject(widget), _widget(widget) {
    _timer.setInterval(interval);
    connect(&_timer, &QTimer::timeout, this, &OnScreenTicker::_onTimeout);
}

void OnScreenTicker::notePainted() {
    _paintedSinceTick = true;
    if (!_timer.isActive()) {
        _timer.start();
    }
}

void OnScreenTicker::_onTimeout() {
    // No paint since the last tick: the widget is hidden, covered or its window is gone.
    if (!_paintedSinceTick || !_widget->isVisible()) {
        _timer.stop();
        return;
    }
    _paintedSinceTick = false;
    Q_EMIT ticked();
    _widget->update();
}
