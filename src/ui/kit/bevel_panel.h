#pragma once

#include <QWidget>

// The raised grey panel that dialogs, frames and panels stand on: the kit's grey, with the raised
// bevel (BorderPainter) round its edge. A subclass that paints more calls paintEvent first.
class BevelPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};
