#pragma once

#include <QAccessibleWidget>

class KitButton;

// What a checkable kit button (a settings option) offers to accessibility. The standard
// interface of a checkable button offers only "Toggle", which flips the check state without
// running the button; a kit button's check state follows what its action did (the selected tab,
// the chosen option), so both "Press" and "Toggle" run the button's click, as a mouse click
// would.
class KitButtonAccessible : public QAccessibleWidget {
public:
    explicit KitButtonAccessible(KitButton* button);
    KitButtonAccessible(KitButton* button, QAccessible::Role role);

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString& actionName) const override;

protected:
    KitButton* _button() const;
};

class MyTabBarButton;

// A tab button as assistive technology expects a tab: a page tab that is selectable and selected
// while its tab shows (not a check box), pressed with "Press" as a click would.
class TabButtonAccessible : public KitButtonAccessible {
public:
    explicit TabButtonAccessible(MyTabBarButton* button);

    QAccessible::State state() const override;
    QStringList actionNames() const override;
};
