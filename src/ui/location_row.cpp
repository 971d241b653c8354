/*
 * Paints one picker line from a model record and keeps two child widgets, the tags line and the
 * loading indicator, in step with it. setRow() stores the record and updates the children;
 * _geometry() then works out each rectangle from the row's size, the size factor and the record.
 * Painting and child placement both go through _geometry(), so the painted parts and the widgets
 * line up. Only the cut title is cached, together with the width it was cut for.
 */
#include "ui/location_row.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <utility>

#include "keys/vless_location_new.h"
#include "ui/kit/app_fonts.h"
#include "ui/kit/kit_colors.h"
#include "ui/kit/marquee_label.h"
#include "ui/kit/pictures.h"
#include "ui/kit/ping_loading_indicator.h"
#include "ui/kit/size_factor.h"

namespace {
constexpr double focusInset = 0.01;
// Shares of the size factor, cut to whole pixels in _geometry(): at a factor of 620 the padding is
// 7, the radio mark 17, the flag 22 high and the bars 18.
constexpr double paddingFraction = 0.012;
constexpr double radioFraction = 0.028;
constexpr double flagHeightFraction = 0.036;
constexpr double barsFraction = 0.03;
constexpr double titleFontFraction = 0.024;
constexpr double tagsFontFraction = 0.018;
constexpr double delayFontFraction = 0.022;
// Room for five digits, so that the numbers of all rows line up.
const QString delayRoom = QStringLiteral("00000");

// Measuring in shownTitle() and drawing in paintContent() both take the font from here; with
// different fonts the cut title would not match its room.
QFont titleFont(double sf) {
    return AppFonts::robotoMono(sf * titleFontFraction);
}

QFont delayFont(double sf) {
    QFont font = AppFonts::robotoMono(sf * delayFontFraction);
    font.setBold(true);
    return font;
}

// The body text at 60 % opacity.
const QColor tagsColour{0x00, 0x00, 0x00, 0x99};
}  // namespace

LocationRow::LocationRow(QWidget* parent)
    : KitButton(focusInset, parent),
      _tags(new MarqueeLabel(this)),
      _loading(new PingLoadingIndicator(this)) {
    _tags->setColor(tagsColour);
    _tags->setFont(AppFonts::robotoMono(sizeFactor(this) * tagsFontFraction));
    // Both children stay hidden until setRow() knows whether the line needs them.
    _tags->hide();
    _loading->hide();
}

void LocationRow::setRow(const LocationPickerModel::Row& row) {
    // The first call must go through even if the record equals the default one, which is what
    // _bound is for.
    if (row == _row && _bound) {
        return;
    }
    // Compared before _row is overwritten below.
    const bool titleChanged = row.title != _row.title;
    _row = row;
    _bound = true;
    if (titleChanged) {
        // No title width is negative, so -1 forces a new cut at the next read.
        _elidedFor = -1;
    }
    setAccessibleName(row.accessibleName);
    setAccessibleDescription(row.accessibleDescription);
    _shownFlag = row.flag;
    _tags->setText(row.tagLine);
    _tags->setVisible(!row.tagLine.isEmpty());
    _loading->setVisible(row.delay == LocationPickerModel::DelayDisplay::measuring);
    // Only after _row is set, because the tags line and the automatic mark decide the layout.
    _placeChildren();
    update();
}

LocationRow::Geometry LocationRow::_geometry() const {
    const double sf = sizeFactor(this);
    const int pad = static_cast<int>(sf * paddingFraction);
    const int h = height();
    Geometry g;
    const int radio = static_cast<int>(sf * radioFraction);
    g.radio = QRect(pad, (h - radio) / 2, radio, radio);
    const int flagHeight = static_cast<int>(sf * flagHeightFraction);
    const int flagWidth = flagHeight * 4 / 3;
    // QRect::right() is the last pixel inside, hence the + 1. With padding 7 and a radio mark of
    // 17, the mark covers 7 to 23 and the flag starts at 31.
    g.flag = QRect(g.radio.right() + 1 + pad, (h - flagHeight) / 2, flagWidth, flagHeight);

    const QFontMetrics delayMetrics(delayFont(sf));
    int right = width() - pad;
    if (_row.automatic) {
        const int w = delayMetrics.horizontalAdvance(LocationPickerModel::automaticMark);
        g.delay = QRect(right - w, 0, w, h);
        right = g.delay.left() - pad;
    } else {
        // Text wider than five digits widens the column and pushes the bars and the title's end to
        // the left.
        const int w = std::max(delayMetrics.horizontalAdvance(delayRoom),
                               delayMetrics.horizontalAdvance(_row.delayText));
        g.delay = QRect(right - w, 0, w, h);
        const int bars = static_cast<int>(sf * barsFraction);
        g.bars = QRect(g.delay.left() - pad / 2 - bars, (h - bars) / 2, bars, bars);
        right = g.bars.left() - pad;
    }
    const int left = g.flag.right() + 1 + pad;
    // In a very narrow row the right part can reach past the left one; the width then stays 0
    // instead of going negative.
    const int textWidth = std::max(0, right - left);
    if (_row.tagLine.isEmpty()) {
        g.title = QRect(left, 0, textWidth, h);
    } else {
        // At a height of 48 the tags take 6 to 24 and the title 24 to 42, leaving an eighth free
        // above and below.
        g.tags = QRect(left, h / 8, textWidth, h * 3 / 8);
        g.title = QRect(left, h / 2, textWidth, h * 3 / 8);
    }
    return g;
}

void LocationRow::_placeChildren() {
    const Geometry g = _geometry();
    // Without a tag line, or in an automatic row, the rectangle concerned is empty.
    _tags->setGeometry(g.tags);
    _loading->setGeometry(g.bars);
}

void LocationRow::resizeEvent(QResizeEvent* event) {
    KitButton::resizeEvent(event);
    // The font follows the size factor, so the cut can be out of date even where the title's width
    // stays the same.
    _elidedFor = -1;
    _placeChildren();
}

QString LocationRow::shownTitle() const {
    const Geometry g = _geometry();
    if (_elidedFor != g.title.width()) {
        const QFontMetrics metrics(titleFont(sizeFactor(this)));
        // A very long title is cut before measuring: only what fits the row is ever shown.
        _elidedTitle = metrics.elidedText(_row.title.left(500), Qt::ElideRight, g.title.width());
        _elidedFor = g.title.width();
    }
    return _elidedTitle;
}

void LocationRow::_paintBars(QPainter& painter, const QRect& area, bool unreachable) const {
    const int side = std::min(area.width(), area.height());
    // Four bars and three gaps of half a bar make 5.5 units. A side of 22 gives bars 4 wide at 0,
    // 6, 12 and 18, with heights 5, 11, 16 and 22, all standing on the bottom edge.
    const double unit = side / 5.5;
    const QColor colour = unreachable ? unreachableColour : KitColors::darkBlue;
    for (int n = 1; n <= 4; ++n) {
        const int left = area.left() + static_cast<int>((n - 1) * unit * 1.5);
        const int barWidth = std::max(1, static_cast<int>(unit));
        const int barHeight = std::max(1, side * n / 4);
        painter.fillRect(QRect(left, area.bottom() - barHeight + 1, barWidth, barHeight), colour);
    }
    if (unreachable) {
        // Keeps the thick pen and the antialiasing from reaching what the caller paints next.
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(
            QPen(KitColors::black, std::max(1.5, side / 10.0), Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(area.topLeft(), area.bottomRight());
        painter.restore();
    }
}

void LocationRow::paintContent(QPainter& painter, const QRect&) {
    const double sf = sizeFactor(this);
    const Geometry g = _geometry();
    const qreal ratio = devicePixelRatioF();

    // Pictures are loaded in device pixels and drawn in logical ones: a mark of 17 at a ratio of 2
    // is loaded at 34 and still covers 17.
    QPixmap radio =
        loadPicture(_row.isActive ? radioActivePicture : radioPicture, g.radio.size() * ratio);
    if (!radio.isNull()) {
        radio.setDevicePixelRatio(ratio);
        painter.drawPixmap(g.radio.topLeft(), radio);
    }

    // The thin white frame, then the flag inside it.
    painter.fillRect(g.flag.adjusted(-1, -1, 1, 1), KitColors::white);
    QPixmap flag = loadPicture(_shownFlag, g.flag.size() * ratio);
    if (flag.isNull()) {
        _shownFlag = VlessLocations::notFoundFlag;
        flag = loadPicture(_shownFlag, g.flag.size() * ratio);
    }
    if (!flag.isNull()) {
        drawCentred(painter, g.flag, std::move(flag), ratio);
    }

    painter.setPen(KitColors::black);
    painter.setFont(titleFont(sf));
    painter.drawText(g.title, Qt::AlignLeft | Qt::AlignVCenter, shownTitle());

    painter.setFont(delayFont(sf));
    using Display = LocationPickerModel::DelayDisplay;
    // An automatic row shows its mark whatever its delay state is. While measuring, nothing is
    // painted here, because the loading indicator occupies the place of the bars.
    if (_row.automatic) {
        painter.drawText(g.delay, Qt::AlignRight | Qt::AlignVCenter,
                         LocationPickerModel::automaticMark);
    } else if (_row.delay == Display::measured) {
        _paintBars(painter, g.bars, false);
        painter.setPen(KitColors::darkBlue);
        painter.drawText(g.delay, Qt::AlignRight | Qt::AlignVCenter, _row.delayText);
    } else if (_row.delay == Display::unreachable) {
        _paintBars(painter, g.bars, true);
    }
}
