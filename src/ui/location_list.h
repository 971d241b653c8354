#pragma once

#include <QAbstractScrollArea>
#include <QList>

#include "ui/location_row.h"
#include "ui/reused_rows.h"

class LocationPickerModel;
class QWidget;

// The picker's scrolling list. Only the lines on screen exist as rows: scrolling hands the rows
// that left the view to the lines that entered it, so a key of thousands of servers opens as
// fast as one of ten. All lines have the same height. The scrollbar stays visible and the list
// fades into the panel along its bottom edge. Up, Down, Home and End move the keyboard focus from
// line to line, since only the rows on screen could be reached by Tab.
class LocationList : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr double rowHeightFraction = 0.08;
    // How many rows above the active one stay in view when the list jumps to it.
    static constexpr int rowsAboveActive = 6;

    explicit LocationList(LocationPickerModel& model, QWidget* parent = nullptr);

    int rowHeight() const;
    // Redraws the lines on screen from the model (their number or contents changed).
    void refresh();
    void jumpToTop();
    // The active line takes the keyboard focus and the list jumps to its position on the
    // screen less six rows (kept within the scroll range).
    void jumpToActive();

    // Scrolls as little as needed to show line `index` whole.
    void scrollToLine(int index);

    // The row showing line `index`; null while that line is off screen.
    LocationRow* rowAt(int index) const;
    // The rows on screen, top to bottom.
    QList<LocationRow*> visibleRows() const;

Q_SIGNALS:
    void rowActivated(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    // The arrow keys, Home and End on a focused row move the focus along the list, also to
    // lines that are not on screen yet.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _updateRange();
    void _layoutRows();

    LocationPickerModel& _model;
    ReusedRows<LocationRow> _rows;
    QWidget* _fade;
};
