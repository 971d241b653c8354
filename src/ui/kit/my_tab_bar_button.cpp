/*
 * Draws a tab as an icon and a label centred together, on a checkerboard while selected and on the
 * plain background otherwise. A click does not select the tab: it only emits tapped with the
 * index, and the look changes when setSelected is called.
 */
#include "ui/kit/my_tab_bar_button.h"

#include <QAccessible>
#include <QFontMetrics>
#include <QPainter>

#include "ui/kit/app_fonts.h"
#include "ui/kit/chess_board_painter.h"
#include "ui/kit/kit_colors.h"
#include "ui/kit/pictures.h"
#include "ui/kit/size_factor.h"

namespace {
constexpr double focusInset = 0.02;
constexpr double heightFraction = 0.075;
constexpr double widthLess = 0.03;
}  // namespace

MyTabBarButton::MyTabBarButton(int index, QWidget* parent)
    : KitButton(focusInset, parent), _index(index) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] { Q_EMIT tapped(_index); });
}

void MyTabBarButton::setSelected(bool selected) {
    // Setting the same state twice must not announce a change that did not happen.
    if (selected == _selected) {
        return;
    }
    _selected = selected;
    update();
    // A screen reader says which tab is now selected.
    QAccessible::State changed;
    // The event names the flags that changed, not their new values, so the flag is set for a tab
    // that loses its selection too.
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void MyTabBarButton::setContent(const QString& picture, const QString& text) {
    _picture = picture;
    setText(text);
    update();
}

void MyTabBarButton::setFontFraction(double fraction) {
    _fontFraction = fraction;
    update();
}

QSize MyTabBarButton::sizeHint() const {
    const double sf = sizeFactor(this);
    const QWidget* top = window();
    // A button without a parent is its own window, whose width says nothing about the page, so 393
    // stands in. With the default size factor that gives 196.5 - 17.175, cut to 179, by 42 high.
    const int windowWidth = top && top != this && top->width() > 0 ? top->width() : 393;
    return {static_cast<int>(windowWidth / 2.0 - sf * widthLess),
            static_cast<int>(sf * heightFraction)};
}

void MyTabBarButton::paintBackground(QPainter& painter) {
    if (_selected) {
        ChessBoardPainter::paint(painter, rect());
    } else {
        painter.fillRect(rect(), background());
    }
}

void MyTabBarButton::paintContent(QPainter& painter, const QRect& inner) {
    const QFont font = AppFonts::talvo(sizeFactor(this) * _fontFraction);
    const QFontMetrics metrics(font);
    // Bounded by both the face and the text: an inner height of 36 and a line height of 20 allow
    // 24 and 30, so the icon is 24 and the gap 8.
    const int iconSide = std::min(inner.height() * 2 / 3, metrics.height() * 3 / 2);
    const int gap = iconSide / 3;
    const qreal ratio = devicePixelRatioF();
    QPixmap icon = loadPicture(_picture, QSize(iconSide, iconSide) * ratio);
    const int iconWidth = icon.isNull() ? 0 : iconSide + gap;
    // The label is cut before it is measured, so that icon and visible text are centred as one:
    // 160 pixels less 32 for icon and gap leave 128 for the text. Without an icon the text gets
    // the full width.
    const QString label = metrics.elidedText(text(), Qt::ElideRight, inner.width() - iconWidth);
    const int textWidth = metrics.horizontalAdvance(label);
    int x = inner.left() + (inner.width() - textWidth - iconWidth) / 2;
    // The contents follow the bevel, so a selected tab stays shifted by a pixel and not just while
    // it is pressed.
    const int shift = drawsSunken() ? 1 : 0;
    if (!icon.isNull()) {
        icon.setDevicePixelRatio(ratio);
        const QSize logical = icon.deviceIndependentSize().toSize();
        painter.drawPixmap(x + shift, inner.top() + (inner.height() - logical.height()) / 2 + shift,
                           icon);
        x += iconWidth;
    }
    painter.setFont(font);
    painter.setPen(KitColors::black);
    painter.drawText(QRect(x + shift, inner.top() + shift, textWidth + 1, inner.height()),
                     Qt::AlignVCenter | Qt::AlignLeft, label);
}
