/*
 * Builds a row of buttons pushed to the right end by a stretch, with its height and spacings
 * measured once, in the constructor.
 */
#include "ui/kit/page_header.h"

#include <QHBoxLayout>

#include "ui/kit/fill_background.h"
#include "ui/kit/kit_colors.h"
#include "ui/kit/my_button_b.h"
#include "ui/kit/size_factor.h"

namespace {
constexpr double heightFraction = 0.125;
constexpr double edgeFraction = 0.02;
}  // namespace

PageHeader::PageHeader(QWidget* parent) : QWidget(parent) {
    fillBackground(this, KitColors::darkBlue);
    setFixedHeight(scaledPixels(this, heightFraction));
    _row = new QHBoxLayout(this);
    const int edge = scaledPixels(this, edgeFraction);
    _row->setContentsMargins(edge, 0, edge, 0);
    _row->setSpacing(edge);
    _row->addStretch(1);
    _close = new MyButtonB(QStringLiteral("assets/close.webp"), QString(), this);
    _row->addWidget(_close);
}

void PageHeader::addButton(MyButtonB* button) {
    button->setParent(this);
    // The close button is the last item, so count() - 1 is its index. The first added button goes
    // in at 1, after the stretch, and the next at 2, to the right of the first.
    _row->insertWidget(_row->count() - 1, button);
    // Tab reaches the buttons in the order they stand, the close button last.
    setTabOrder(button, _close);
}
