#include "ui/kit/size_factor.h"

#include <QWidget>
#include <cmath>

double sizeFactor(const QWidget* w) {
    if (!w) {
        return defaultSizeFactor;
    }
    const QWidget* top = w->window();
    // A widget that is not yet in a shown window (or a window of fixed size) has no size of its
    // own to go by; the program's window is fixed, so its size is the right guess.
    const bool fixed = top->minimumSize() == top->maximumSize() && !top->minimumSize().isEmpty();
    if (!top->isVisible() && !fixed) {
        return defaultSizeFactor;
    }
    const QSize size = fixed && !top->isVisible() ? top->minimumSize() : top->size();
    if (size.isEmpty()) {
        return defaultSizeFactor;
    }
    return (size.width() + size.height()) / 2.0;
}

int scaledPixels(const QWidget* w, double fraction) {
    return static_cast<int>(std::round(sizeFactor(w) * fraction));
}
