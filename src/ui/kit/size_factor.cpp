#include "ui/kit/size_factor.h"

#include <QSize>
#include <QWidget>
#include <cmath>

namespace {

// The size of the window `w` is drawn in, or an empty size when it has none to go by yet.
QSize windowSize(const QWidget* w) {
    if (!w) {
        return {};
    }
    const QWidget* top = w->window();
    // A widget that is not yet in a shown window (or a window of fixed size) has no size of its
    // own to go by; the program's window is fixed, so its size is the right guess.
    const bool fixed = top->minimumSize() == top->maximumSize() && !top->minimumSize().isEmpty();
    if (!top->isVisible() && !fixed) {
        return {};
    }
    return fixed && !top->isVisible() ? top->minimumSize() : top->size();
}

}  // namespace

double sizeFactor(const QWidget* w) {
    const QSize size = windowSize(w);
    if (size.isEmpty()) {
        return defaultSizeFactor;
    }
    return (size.width() + size.height()) / 2.0;
}

bool isLandscape(const QWidget* w) {
    const QSize size = windowSize(w);
    return !size.isEmpty() && size.width() > size.height();
}

int scaledPixels(const QWidget* w, double fraction) {
    return static_cast<int>(std::round(sizeFactor(w) * fraction));
}
