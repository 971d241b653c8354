#include "ui/kit/my_tab_bar.h"

#include <QAccessibleWidget>
#include <QHBoxLayout>

#include "ui/kit/my_tab_bar_button.h"

namespace {

QAccessibleInterface* tabList(const QString& className, QObject* object) {
    if (className != QLatin1String("MyTabBar") || !object->isWidgetType()) {
        return nullptr;
    }
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::PageTabList);
}

}  // namespace

MyTabBar::MyTabBar(QWidget* parent) : QWidget(parent) {
    static const bool installed = (QAccessible::installFactory(&tabList), true);
    Q_UNUSED(installed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addStretch(1);
}

void MyTabBar::addTab(MyTabBarButton* button) {
    button->setParent(this);
    auto* row = static_cast<QHBoxLayout*>(layout());
    row->addWidget(button);
    row->addStretch(1);
}
