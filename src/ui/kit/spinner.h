#pragma once

#include <QColor>
#include <QWidget>

class OnScreenTicker;

// The spinning progress indicator: an arc that turns while it is on screen.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(const QColor& colour, QWidget* parent = nullptr);

    QColor colour() const { return _colour; }
    bool isAnimating() const;
    int angle() const { return _angle; }

    // The preferred side as a fraction of the size factor (0.04 by default).
    void setSideFraction(double fraction);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor _colour;
    int _angle = 0;
    double _sideFraction = 0.04;
    OnScreenTicker* _ticker;
};
