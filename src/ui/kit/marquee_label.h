#pragma once

#include <QColor>
#include <QStaticText>
#include <QString>
#include <QWidget>
#include <chrono>

class OnScreenTicker;

// One line of text that, when wider than its room, scrolls sideways in an endless loop (the text
// follows itself round, so it should end in a few spaces); a text that fits stands still,
// left-aligned. It only moves while it is on screen.
class MarqueeLabel : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds frameInterval{40};
    // Speed of the scrolling as a fraction of the size factor per second.
    static constexpr double speed = 0.05;
    // Longer texts are cut here: nobody reads that far into a moving line, and the layout of
    // a text grows with its length.
    static constexpr int maxLength = 2000;

    explicit MarqueeLabel(QWidget* parent = nullptr);

    QString text() const { return _text; }
    void setText(const QString& text);
    void setColor(const QColor& colour);

    // Whether the text is too wide for the room and so scrolls.
    bool scrolls() const;
    // How far the text has moved to the left, in pixels.
    double offset() const { return _offset; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int _textWidth() const;

    QString _text;
    // The text as laid out once for drawing (cut to maxLength).
    QStaticText _laidOut;
    QColor _colour;
    double _offset = 0;
    mutable int _measuredWidth = -1;
    OnScreenTicker* _ticker;
};
