/*
 * Lays tab buttons out in a row and announces the row as a page tab list.
 */
#include "ui/kit/my_tab_bar.h"

#include <QHBoxLayout>

#include "ui/kit/kit_accessible.h"
#include "ui/kit/my_tab_bar_button.h"

MyTabBar::MyTabBar(QWidget* parent) : QWidget(parent) {
    KitAccessible::announceAs(this, QAccessible::PageTabList);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The first of n + 1 equal stretches around n buttons; addTab puts one more after each button.
    row->addStretch(1);
}

void MyTabBar::addTab(MyTabBarButton* button) {
    button->setParent(this);
    auto* row = static_cast<QHBoxLayout*>(layout());
    row->addWidget(button);
    row->addStretch(1);
}
