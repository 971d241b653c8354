/*
 * Picks the accessibility interface for a widget by its class name or by a role stored on it as a
 * dynamic property. A null result leaves the choice to Qt.
 */
#include "ui/kit/kit_accessible.h"

#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

#include "ui/kit/kit_button.h"
#include "ui/kit/kit_button_accessible.h"
#include "ui/kit/my_tab_bar_button.h"

namespace {

constexpr char roleProperty[] = "kitAccessibleRole";

// Qt asks with the object's own class name first, then with each base's, until an interface comes
// back. So "KitButton" also catches subclasses, and a tab button is matched before its base is
// tried.
QAccessibleInterface* kitInterface(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType()) {
        return nullptr;
    }
    if (className == QLatin1String("MyTabBarButton")) {
        auto* tab = qobject_cast<MyTabBarButton*>(object);
        return tab ? new TabButtonAccessible(tab) : nullptr;
    }
    if (className == QLatin1String("KitButton")) {
        auto* button = qobject_cast<KitButton*>(object);
        return button && button->isCheckable() ? new KitButtonAccessible(button) : nullptr;
    }
    const QVariant role = object->property(roleProperty);
    if (!role.isValid()) {
        return nullptr;
    }
    return new QAccessibleWidget(static_cast<QWidget*>(object),
                                 static_cast<QAccessible::Role>(role.toInt()));
}

}  // namespace

namespace KitAccessible {

void install() {
    // The static's initialiser runs on the first call only; the comma expression gives it a value
    // to hold.
    static const bool installed = (QAccessible::installFactory(&kitInterface), true);
    Q_UNUSED(installed);
}

void announceAs(QWidget* widget, QAccessible::Role role) {
    install();
    widget->setProperty(roleProperty, static_cast<int>(role));
}

}  // namespace KitAccessible
