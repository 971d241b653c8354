#pragma once

#include <QApplication>
#include <QHash>
#include <QList>
#include <QWidget>
#include <algorithm>

// The widgets of a scrolling list whose lines all have one height, handed to whichever lines are
// on screen, so a list of thousands of lines makes only the few widgets a screen shows. A widget
// keeps its line while that line stays on screen, so the one holding the keyboard focus keeps
// it; the widgets of lines that left go to the lines that came, and those left over are hidden.
// `Row` is a widget that carries its line: index() and setIndex(int), -1 while it shows none.
template <typename Row>
class ReusedRows {
public:
    // Gives each line from `first` to `last` a row and hides the other rows: `make()` makes a
    // row when none is free, `place(row, line)` puts a row at its line and fills it.
    template <typename Make, typename Place>
    void layOut(int first, int last, Make make, Place place) {
        QList<int> lines;
        for (int line = first; line <= last; ++line) {
            lines.append(line);
        }
        layOut(lines, make, place);
    }

    // The same for the lines listed, in ascending order.
    template <typename Make, typename Place>
    void layOut(const QList<int>& lines, Make make, Place place) {
        QList<Row*> free;
        QHash<int, Row*> byLine;
        byLine.reserve(lines.size());
        for (Row* row : std::as_const(_rows)) {
            const int line = row->index();
            if (line >= 0 && !byLine.contains(line) &&
                std::binary_search(lines.begin(), lines.end(), line)) {
                byLine.insert(line, row);
            } else {
                free.append(row);
            }
        }
        for (const int line : lines) {
            Row*& row = byLine[line];
            if (!row) {
                if (!free.isEmpty()) {
                    row = free.takeLast();
                    dropFocus(row);
                } else {
                    row = make();
                    _rows.append(row);
                }
                row->setIndex(line);
            }
            place(row, line);
            row->show();
        }
        for (Row* row : std::as_const(free)) {
            // Before hiding: a hidden focus widget would hand the focus on to whatever follows.
            dropFocus(row);
            row->hide();
            row->setIndex(-1);
        }
    }

    // The row showing `line`; null while that line has none.
    Row* rowAt(int line) const {
        if (line < 0) {
            return nullptr;
        }
        for (Row* row : _rows) {
            if (row->index() == line) {
                return row;
            }
        }
        return nullptr;
    }

    // The rows showing a line, in the lines' order.
    QList<Row*> shown() const {
        QList<Row*> rows;
        for (Row* row : _rows) {
            if (row->index() >= 0) {
                rows.append(row);
            }
        }
        std::sort(rows.begin(), rows.end(),
                  [](const Row* a, const Row* b) { return a->index() < b->index(); });
        return rows;
    }

    // Every row made, shown or not.
    const QList<Row*>& all() const { return _rows; }

private:
    static void dropFocus(Row* row) {
        QWidget* focused = QApplication::focusWidget();
        if (focused && (focused == row || row->isAncestorOf(focused))) {
            focused->clearFocus();
        }
    }

    QList<Row*> _rows;
};
