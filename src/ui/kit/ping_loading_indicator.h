#pragma once

#include <QWidget>
#include <chrono>

class OnScreenTicker;

// Four bars of rising height; a counter steps 0, 1, 2, 3, 4, 0, ... every 150 ms and bar n is
// lit while the counter is at least n. Stops at the first tick after it left the screen.
class PingLoadingIndicator : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds stepInterval{150};
    static constexpr int steps = 5;

    explicit PingLoadingIndicator(QWidget* parent = nullptr);

    int step() const { return _step; }
    bool isAnimating() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void stepped(int step);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int _step = 0;
    OnScreenTicker* _ticker;
};
