#pragma once

#include <QString>

#include "ui/kit/square_kit_button.h"

// A square grey button with a small inset picture: the key card's help and change buttons.
class MyButtonE : public SquareKitButton {
    Q_OBJECT
public:
    MyButtonE(const QString& picture, const QString& accessibleName, QWidget* parent = nullptr);

    QString picture() const { return _picture; }

protected:
    void paintContent(QPainter& painter, const QRect& inner) override;

private:
    QString _picture;
};
