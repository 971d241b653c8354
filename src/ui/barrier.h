#pragma once

#include <QWidget>

// The translucent black layer under a dialog. It covers its host, keeps its dialog centred, and
// takes every click beside the dialog: a dismissible barrier reports the click (its dialog then
// closes without an answer), any other barrier just swallows it. Full-window blocking layers use
// it without a dialog.
class Barrier : public QWidget {
    Q_OBJECT
public:
    // `dialog` may be null; it becomes the barrier's child.
    Barrier(QWidget* host, QWidget* dialog, double opacity, bool dismissible);

    QWidget* dialog() const { return _dialog; }
    double opacity() const { return _opacity; }
    bool isDismissible() const { return _dismissible; }

    // Places the dialog at its preferred size (bounded by the host) in the middle.
    void placeDialog();

Q_SIGNALS:
    // A click beside the dialog on a dismissible barrier.
    void dismissed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* _host;
    QWidget* _dialog;
    double _opacity;
    bool _dismissible;
    bool _pressedHere = false;
};
