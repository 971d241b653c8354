#pragma once

#include <QString>

#include "ui/kit/kit_button.h"

// One of the main page's tab buttons. Selected: the checkerboard and the sunken bevel, and no
// focus rectangle; otherwise it behaves like the other buttons. Its width is half the window's
// width less 3 % of the size factor. To accessibility it is a page tab, selected while its tab
// shows (TabButtonAccessible).
class MyTabBarButton : public KitButton {
    Q_OBJECT
public:
    explicit MyTabBarButton(int index, QWidget* parent = nullptr);

    int index() const { return _index; }

    bool isSelected() const { return _selected; }
    void setSelected(bool selected);

    void setContent(const QString& picture, const QString& text);
    QString picture() const { return _picture; }

    // The label's pixel size as a fraction of the size factor (0.032 by default).
    void setFontFraction(double fraction);

    QSize sizeHint() const override;

Q_SIGNALS:
    // Emitted with `clicked()`, carrying the tab's index.
    void tapped(int index);

protected:
    void paintContent(QPainter& painter, const QRect& inner) override;
    void paintBackground(QPainter& painter) override;
    bool showsFocusRectangle() const override { return !_selected; }
    bool drawsSunken() const override { return _selected || isDown(); }

private:
    int _index;
    bool _selected = false;
    QString _picture;
    double _fontFraction = 0.032;
};
