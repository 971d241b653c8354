#pragma once

#include <QString>

#include "ui/kit/kit_button.h"

// A link tile without bevel: the picture with a small anchor over its lower-left corner and the
// label in white below (a label may hold a line break). `clicked()` runs once per click or
// keyboard activation.
class MyLabel : public KitButton {
    Q_OBJECT
public:
    MyLabel(const QString& picture, const QString& label, QWidget* parent = nullptr);

    QString picture() const { return _picture; }
    QString label() const { return text(); }
    void setLabel(const QString& label);

    QSize sizeHint() const override;

    static inline const QString anchorPicture = QStringLiteral("assets/anchor.webp");

protected:
    void paintContent(QPainter& painter, const QRect& inner) override;
    bool hasBevel() const override { return false; }
    void paintBackground(QPainter& painter) override;

private:
    QString _picture;
};
