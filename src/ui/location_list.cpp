/*
 * Shows the model's lines through a small set of reused row widgets placed by arithmetic: line i
 * sits at i * rowHeight() minus the scroll value. refresh() sets the scroll range before it lays
 * out the rows, because the layout reads the scroll value that a new range may clamp. Scrolling
 * and resizing end in the same layout. Keys pressed on a row arrive through the event filter,
 * which scrolls first and focuses second, since a line has a row to focus only while it is on
 * screen.
 */
#include "ui/location_list.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "models/location_picker_model.h"
#include "ui/kit/kit_colors.h"
#include "ui/kit/size_factor.h"
#include "ui/location_row.h"

namespace {

constexpr double fadeFraction = 0.04;

// The band along the list's bottom edge where the rows fade into the panel.
class BottomFade : public QWidget {
public:
    explicit BottomFade(QWidget* parent) : QWidget(parent) {
        // The band lies over the lowest rows; without this it would take the clicks meant for
        // them.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QLinearGradient gradient(0, 0, 0, height());
        QColor clear = KitColors::grey;
        clear.setAlpha(0);
        gradient.setColorAt(0, clear);
        gradient.setColorAt(1, KitColors::grey);
        painter.fillRect(rect(), gradient);
    }
};

}  // namespace

LocationList::LocationList(LocationPickerModel& model, QWidget* parent)
    : QAbstractScrollArea(parent), _model(model), _fade(new BottomFade(this)) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The thumb stays visible so the user sees how long the list is.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The rows hold the keyboard focus, not the list; their keys come back here through
    // eventFilter().
    setFocusPolicy(Qt::NoFocus);
    viewport()->setAutoFillBackground(true);
    QPalette grey = viewport()->palette();
    // A scroll area's viewport fills with the base colour; the list shows the panel's grey.
    grey.setColor(QPalette::Base, KitColors::grey);
    grey.setColor(QPalette::Window, KitColors::grey);
    viewport()->setPalette(grey);
    refresh();
}

// At least 1, because _layoutRows() divides by it.
int LocationList::rowHeight() const {
    return std::max(1, scaledPixels(this, rowHeightFraction));
}

void LocationList::refresh() {
    _updateRange();
    _layoutRows();
}

void LocationList::jumpToTop() {
    verticalScrollBar()->setValue(0);
}

// Without an active line neither the scroll position nor the focus changes.
void LocationList::jumpToActive() {
    const int active = _model.activeRow();
    if (active < 0) {
        return;
    }
    const int h = rowHeight();
    const QScrollBar* bar = verticalScrollBar();
    // The line's place on the screen (the window) as the list stands now.
    const int onScreen = viewport()->mapTo(window(), QPoint(0, active * h - bar->value())).y();
    verticalScrollBar()->setValue(
        std::clamp(onScreen - rowsAboveActive * h, bar->minimum(), bar->maximum()));
    // The new scroll value has already laid out the rows, so the active line has one here unless
    // it ended outside the view.
    if (LocationRow* row = rowAt(active)) {
        row->setFocus(Qt::OtherFocusReason);
    }
}

void LocationList::scrollToLine(int index) {
    const int h = rowHeight();
    QScrollBar* bar = verticalScrollBar();
    const int top = index * h;
    if (top < bar->value()) {
        bar->setValue(top);
    } else if (top + h > bar->value() + viewport()->height()) {
        bar->setValue(top + h - viewport()->height());
    }
}

bool LocationList::eventFilter(QObject* watched, QEvent* event) {
    auto* row = qobject_cast<LocationRow*>(watched);
    if (!row || event->type() != QEvent::KeyPress) {
        return QAbstractScrollArea::eventFilter(watched, event);
    }
    // In an empty list this is -1, so Down and End give a negative target and are skipped below.
    const int last = _model.rowCount() - 1;
    int target = -1;
    switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Up:
            target = std::max(0, row->index() - 1);
            break;
        case Qt::Key_Down:
            target = std::min(last, row->index() + 1);
            break;
        case Qt::Key_Home:
            target = 0;
            break;
        case Qt::Key_End:
            target = last;
            break;
        default:
            return QAbstractScrollArea::eventFilter(watched, event);
    }
    if (target >= 0) {
        scrollToLine(target);
        if (LocationRow* next = rowAt(target)) {
            next->setFocus(Qt::OtherFocusReason);
        }
    }
    return true;
}

// A hidden row counts as none. This also gives null for each line while the list itself is not
// shown.
LocationRow* LocationList::rowAt(int index) const {
    LocationRow* row = _rows.rowAt(index);
    return row && row->isVisible() ? row : nullptr;
}

QList<LocationRow*> LocationList::visibleRows() const {
    return _rows.shown();
}

void LocationList::_updateRange() {
    const int h = rowHeight();
    const int content = _model.rowCount() * h;
    QScrollBar* bar = verticalScrollBar();
    bar->setSingleStep(std::max(1, h / 2));
    bar->setPageStep(viewport()->height());
    // 20 lines of 40 in a view of 300 scroll from 0 to 500; when all lines fit, the range is just
    // 0.
    bar->setRange(0, std::max(0, content - viewport()->height()));
}

void LocationList::_layoutRows() {
    const int h = rowHeight();
    const int top = verticalScrollBar()->value();
    const int count = _model.rowCount();
    const int first = std::clamp(top / h, 0, count);
    const int last = std::min(count - 1, (top + viewport()->height()) / h);

    _rows.layOut(
        first, last,
        [this] {
            auto* row = new LocationRow(viewport());
            row->installEventFilter(this);
            // The index is read at the click, not captured here, because the same row later shows
            // other lines.
            connect(row, &QAbstractButton::clicked, this,
                    [this, row] { Q_EMIT rowActivated(row->index()); });
            return row;
        },
        [this, h, top](LocationRow* row, int line) {
            row->setGeometry(0, line * h - top, viewport()->width(), h);
            row->setRow(_model.row(line));
        });
    const int fade = scaledPixels(this, fadeFraction);
    const QRect area = viewport()->geometry();
    // QRect::bottom() is the last pixel inside, hence the + 1: a view of 300 at the top with a
    // band of 20 puts the band at 280.
    _fade->setGeometry(area.left(), area.bottom() + 1 - fade, area.width(), fade);
    // The band is a sibling of the viewport and must stay above it to cover the rows.
    _fade->raise();
}

void LocationList::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    refresh();
}

// The distances are not needed: rows are placed from the absolute scroll value, so no error can
// add up.
void LocationList::scrollContentsBy(int, int) {
    _layoutRows();
}
