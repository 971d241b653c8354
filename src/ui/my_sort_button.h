#pragma once

#include <QString>

#include "ui/kit/kit_button.h"

// One of the location picker's two sort-order buttons: its label centred in black, on bright
// green while its order is in force and on grey otherwise. The label is its accessible name.
class MySortButton : public KitButton {
    Q_OBJECT
public:
    static inline const QColor activeColour{0x00, 0xFF, 0x00};

    explicit MySortButton(const QString& label, QWidget* parent = nullptr);

    QString label() const { return text(); }
    void setLabel(const QString& label);
    bool isActive() const { return _isActive; }
    void setActive(bool active);

    QSize sizeHint() const override;

protected:
    void paintContent(QPainter& painter, const QRect& inner) override;

private:
    QFont _font() const;

    bool _isActive = false;
};
