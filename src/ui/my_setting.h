#pragma once

#include <functional>

#include "ui/kit/kit_button.h"

// One radio option of the settings screen: the radio picture and the label. A click on the
// row or the keyboard's activation runs `onTap`; the focus follows the mouse and shows as a
// dotted frame around the label. It reports itself to accessibility as a checkable button
// named by its label, checked while selected.
class MySetting : public KitButton {
    Q_OBJECT
public:
    MySetting(const QString& label, bool selected, std::function<void()> onTap,
              QWidget* parent = nullptr);

    QString label() const { return text(); }
    bool isSelected() const { return isChecked(); }
    // Updates the row in place; the action stays.
    void set(const QString& label, bool selected, std::function<void()> onTap);

    QSize sizeHint() const override;

    static inline const QString activePicture = QStringLiteral("assets/radioButtonActive.png");
    static inline const QString inactivePicture = QStringLiteral("assets/radioButton.png");

protected:
    void paintContent(QPainter& painter, const QRect& inner) override;
    void paintBackground(QPainter& painter) override;
    bool hasBevel() const override { return false; }
    bool showsFocusRectangle() const override { return false; }
    void nextCheckState() override {}

private:
    QFont _font() const;

    std::function<void()> _onTap;
};
