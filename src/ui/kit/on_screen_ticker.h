#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>

class QWidget;

// Drives an animation only while its widget is actually painted: each tick asks for a repaint,
// and a tick that finds no paint since the previous one (the widget left the screen, was hidden
// or covered) stops the timer. The next paint starts it again. So nothing animates off screen
// and an idle program costs no CPU.
class OnScreenTicker : public QObject {
    Q_OBJECT
public:
    OnScreenTicker(QWidget* widget, std::chrono::milliseconds interval);

    // Called from the widget's paintEvent.
    void notePainted();
    bool isRunning() const { return _timer.isActive(); }

Q_SIGNALS:
    // The animation advances; the widget's repaint is already requested.
    void ticked();

private:
    void _onTimeout();

    QWidget* _widget;
    QTimer _timer;
    bool _paintedSinceTick = false;
};
