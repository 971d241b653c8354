/*
 * Sets the background through a copy of the widget's palette, which keeps its other roles
 * unchanged.
 */
#include "ui/kit/fill_background.h"

#include <QColor>
#include <QPalette>
#include <QWidget>

void fillBackground(QWidget* w, const QColor& colour) {
    w->setAutoFillBackground(true);
    QPalette palette = w->palette();
    palette.setColor(QPalette::Window, colour);
    w->setPalette(palette);
}
