/*
 * Draws one selectable mask name as a radio mark followed by a single line of text. The row stores
 * no selection of its own: each paint compares its name with the key's current mask, so a change
 * in the key shows at the next repaint. Clicks and focus come from the button base class.
 */
#include "ui/sni_row.h"

#include <QFontMetrics>
#include <QPainter>

#include "ui/kit/app_fonts.h"
#include "ui/kit/kit_colors.h"
#include "ui/kit/pictures.h"
#include "ui/kit/size_factor.h"

namespace {
constexpr double focusInset = 0.006;
constexpr double fontFraction = 0.024;
constexpr double paddingFraction = 0.015;
// A mask name is a host name; anything longer than this is cut before it is measured.
constexpr qsizetype longestDrawn = 300;
}  // namespace

SniRow::SniRow(VpnKeyPtr vpnKey, QString maskName, QWidget* parent)
    : KitButton(focusInset, parent), _vpnKey(std::move(vpnKey)), _maskName(std::move(maskName)) {
    setText(_maskName);
    setAccessibleName(_maskName);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

bool SniRow::isActive() const {
    // A row without a key is inactive.
    return _vpnKey && _vpnKey->overrideSni == _maskName;
}

QSize SniRow::sizeHint() const {
    return {scaledPixels(this, 0.4), scaledPixels(this, heightFraction)};
}

QSize SniRow::minimumSizeHint() const {
    // The minimum differs from the hint only in width, so a narrow layout shortens the name and
    // leaves the row's height alone.
    return {scaledPixels(this, 0.1), scaledPixels(this, heightFraction)};
}

void SniRow::paintBackground(QPainter& painter) {
    painter.fillRect(rect(), KitColors::grey);
}

void SniRow::paintContent(QPainter& painter, const QRect& inner) {
    const int padding = scaledPixels(this, paddingFraction);
    // Multiplying before dividing keeps the integer result close: a height of 33 gives 198 / 10 =
    // 19.
    const int side = inner.height() * 6 / 10;
    const qreal ratio = devicePixelRatioF();
    // The picture is requested in device pixels and then tagged with the ratio. A side of 19 at
    // ratio 2 loads 38 pixels and still covers 19 logical ones, so it stays sharp.
    QPixmap mark =
        loadPicture(isActive() ? activePicture : inactivePicture, QSize(side, side) * ratio);
    int x = inner.left() + padding;
    if (!mark.isNull()) {
        mark.setDevicePixelRatio(ratio);
        const QSize logical = mark.deviceIndependentSize().toSize();
        painter.drawPixmap(x, inner.top() + (inner.height() - logical.height()) / 2, mark);
    }
    // The text moves past the mark's place even when no picture was loaded, so names stay aligned
    // across rows.
    x += side + padding;
    const QFont font = AppFonts::robotoMono(sizeFactor(this) * fontFraction);
    painter.setFont(font);
    painter.setPen(KitColors::black);
    const QRect textArea(x, inner.top(), std::max(0, inner.right() - padding - x), inner.height());
    const QString shown = QFontMetrics(font).elidedText(_maskName.left(longestDrawn),
                                                        Qt::ElideRight, textArea.width());
    painter.drawText(textArea, Qt::AlignVCenter | Qt::AlignLeft, shown);
}
