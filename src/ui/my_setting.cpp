#include "ui/my_setting.h"

#include <QPainter>
#include <cmath>

#include "ui/kit/app_fonts.h"
#include "ui/kit/dotted_border_painter.h"
#include "ui/kit/kit_colors.h"
#include "ui/kit/pictures.h"
#include "ui/kit/size_factor.h"

MySetting::MySetting(const QString& label, bool selected, std::function<void()> onTap,
                     QWidget* parent)
    : KitButton(0.01, parent) {
    setCheckable(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    set(label, selected, std::move(onTap));
    connect(this, &QAbstractButton::clicked, this, [this] {
        // An empty function is accepted; the click then does nothing.
        if (_onTap) {
            _onTap();
        }
    });
}

void MySetting::set(const QString& label, bool selected, std::function<void()> onTap) {
    setText(label);
    setChecked(selected);
    _onTap = std::move(onTap);
    update();
}

QFont MySetting::_font() const {
    return AppFonts::robotoMono(sizeFactor(this) * (isLandscape(this) ? 0.024 : 0.032));
}

QSize MySetting::sizeHint() const {
    const double factor = sizeFactor(this);
    const int height = static_cast<int>(std::round(factor * (isLandscape(this) ? 0.06 : 0.075)));
    const QFontMetrics metrics(_font());
    return {static_cast<int>(factor * 0.06) + metrics.horizontalAdvance(text()), height};
}

void MySetting::paintBackground(QPainter&) {}

void MySetting::paintContent(QPainter& painter, const QRect&) {
    const double factor = sizeFactor(this);
    const int side = static_cast<int>(std::round(factor * 0.03));
    const int margin = static_cast<int>(std::round(factor * 0.02));
    // With a factor of 800 the side is 24 and the margin 16; in a row 60 high the picture starts
    // at y = (60 - 24) / 2 = 18.
    const QRect radio(margin, (height() - side) / 2, side, side);
    const QPixmap picture =
        loadPicture(isChecked() ? activePicture : inactivePicture, radio.size());
    if (!picture.isNull()) {
        painter.drawPixmap(radio.topLeft(), picture);
    } else {
        // Without the pictures the choice must still show.
        painter.setPen(KitColors::black);
        painter.setBrush(isChecked() ? KitColors::black : KitColors::white);
        painter.drawEllipse(radio.adjusted(1, 1, -1, -1));
    }

    painter.setFont(_font());
    painter.setPen(KitColors::black);
    const int left = radio.right() + margin;
    const QFontMetrics metrics(painter.font());
    // The rectangle hugs the text instead of filling the row, because the focus frame below takes
    // its left edge and width from it. A long label is capped so that a margin stays free on the
    // right.
    const QRect labelRect(
        left, 0, std::min(width() - left - margin, metrics.horizontalAdvance(text()) + margin),
        height());
    painter.drawText(labelRect.adjusted(margin / 2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     text());
    if (hasFocus()) {
        const int textHeight = metrics.height() + margin;
        const QRect frame(labelRect.left(), (height() - textHeight) / 2, labelRect.width(),
                          textHeight);
        DottedBorderPainter::paint(painter, frame, 0);
    }
}
