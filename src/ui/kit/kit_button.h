#pragma once

#include <QAbstractButton>
#include <QColor>

// What every button of the kit shares: the keyboard focus follows the mouse pointer (but never
// away from a text field that holds it, so typing goes on where it was), a press sinks the bevel
// and a release over the button runs it (`clicked()`), a drag that ends elsewhere does not; Enter
// or Space runs the focused button and then gives the focus up. While focused, the dotted focus
// rectangle is drawn at the button's inset. A pointer that moves further than the platform's drag
// distance while held makes a drag, which never runs the button.
class KitButton : public QAbstractButton {
    Q_OBJECT
public:
    // `focusInset` is the focus rectangle's inset as a fraction of the size factor.
    explicit KitButton(double focusInset, QWidget* parent = nullptr);

    QColor background() const { return _background; }
    void setBackground(const QColor& colour);

    // A button that ignores presses and keys (MyButton while loading).
    bool ignoresInput() const { return _ignoresInput; }

    // The bevel's line width in pixels for this button's window.
    double lineWidth() const;
    // The focus rectangle's inset in pixels for this button's window.
    double focusInsetPixels() const;

protected:
    // Draws the content inside the bevel; `inner` excludes the bevel lines.
    virtual void paintContent(QPainter& painter, const QRect& inner) = 0;
    // Whether the focus rectangle shows while focused.
    virtual bool showsFocusRectangle() const { return true; }
    // Whether the bevel is drawn sunken.
    virtual bool drawsSunken() const { return isDown(); }
    // Whether to draw bevels at all (link tiles have none).
    virtual bool hasBevel() const { return true; }
    // Hook for the background; the default fills with background().
    virtual void paintBackground(QPainter& painter);

    void setIgnoresInput(bool ignore);

    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    double _focusInset;
    QColor _background;
    bool _ignoresInput = false;
    // Where the pointer went down, and whether it has since moved far enough to be a drag.
    QPoint _pressPosition;
    bool _dragging = false;
};
