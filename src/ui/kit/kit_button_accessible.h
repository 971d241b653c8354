#pragma once

#include <QAccessibleWidget>

class KitButton;

// What a checkable kit button (a tab, a settings option) offers to accessibility. The standard
// interface of a checkable button offers only "Toggle", which flips the check state without
// running the button; a kit button's check state follows what its action did (the selected tab,
// the chosen option), so both "Press" and "Toggle" run the button's click, as a mouse click
// would.
class KitButtonAccessible : public QAccessibleWidget {
public:
    explicit KitButtonAccessible(KitButton* button);

    // Makes checkable kit buttons report through this interface; once per program.
    static void install();

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString& actionName) const override;

private:
    KitButton* _button() const;
};
