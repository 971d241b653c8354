/*
 * Reports kit buttons to assistive technology from their live state and turns its actions into
 * clicks. The tab variant shares the name lookup and the action handling but replaces the state
 * and the list of actions, so that a tab isn't presented as something to check.
 */
#include "ui/kit/kit_button_accessible.h"

#include "ui/kit/kit_button.h"
#include "ui/kit/my_tab_bar_button.h"

// An auto-exclusive button is one choice among several, hence a radio button; any other is a check
// box.
KitButtonAccessible::KitButtonAccessible(KitButton* button)
    : KitButtonAccessible(
          button, button->autoExclusive() ? QAccessible::RadioButton : QAccessible::CheckBox) {}

KitButtonAccessible::KitButtonAccessible(KitButton* button, QAccessible::Role role)
    : QAccessibleWidget(button, role) {
    // Lets the base class report widgets connected to this signal as controlled by the button.
    addControllingSignal(QStringLiteral("toggled(bool)"));
}

KitButton* KitButtonAccessible::_button() const {
    // The cast holds because both constructors accept nothing but a KitButton.
    return static_cast<KitButton*>(widget());
}

// An explicit accessible name wins over the button's label; when both are empty the base class
// decides.
QString KitButtonAccessible::text(QAccessible::Text t) const {
    if (t == QAccessible::Name) {
        QString name = widget()->accessibleName();
        if (name.isEmpty()) {
            name = _button()->text();
        }
        if (!name.isEmpty()) {
            return name;
        }
    }
    return QAccessibleWidget::text(t);
}

QAccessible::State KitButtonAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    state.checkable = true;
    state.checked = _button()->isChecked();
    state.pressed = _button()->isDown();
    return state;
}

QStringList KitButtonAccessible::actionNames() const {
    QStringList names;
    if (widget()->isEnabled()) {
        names << QAccessibleActionInterface::pressAction()
              << QAccessibleActionInterface::toggleAction();
    }
    return names + QAccessibleWidget::actionNames();
}

void KitButtonAccessible::doAction(const QString& actionName) {
    KitButton* button = _button();
    // click() does not pass through the mouse and key handlers where a button drops input, so that
    // state has to be checked here. Otherwise a button that is loading could still be run.
    if (!button->isEnabled() || button->ignoresInput()) {
        return;
    }
    if (actionName == QAccessibleActionInterface::pressAction() ||
        actionName == QAccessibleActionInterface::toggleAction()) {
        button->click();
        return;
    }
    QAccessibleWidget::doAction(actionName);
}

QStringList KitButtonAccessible::keyBindingsForAction(const QString& actionName) const {
    if (actionName == QAccessibleActionInterface::pressAction() ||
        actionName == QAccessibleActionInterface::toggleAction()) {
        return {QStringLiteral("Space")};
    }
    return QAccessibleWidget::keyBindingsForAction(actionName);
}

TabButtonAccessible::TabButtonAccessible(MyTabBarButton* button)
    : KitButtonAccessible(button, QAccessible::PageTab) {}

QAccessible::State TabButtonAccessible::state() const {
    // Starts from QAccessibleWidget's state, not the direct base's, which would add checkable and
    // checked to the tab.
    QAccessible::State state = QAccessibleWidget::state();
    state.selectable = true;
    state.selected = static_cast<const MyTabBarButton*>(_button())->isSelected();
    state.pressed = _button()->isDown();
    return state;
}

// Skips the direct base for the same reason: its list would offer "Toggle" as well.
QStringList TabButtonAccessible::actionNames() const {
    QStringList names;
    if (widget()->isEnabled()) {
        names << QAccessibleActionInterface::pressAction();
    }
    return names + QAccessibleWidget::actionNames();
}
