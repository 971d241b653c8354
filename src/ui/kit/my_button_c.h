#pragma once

#include <QString>
#include <optional>

#include "ui/kit/square_kit_button.h"

class Spinner;

// A square grey button with a picture, inset when padded: the dialogs' close buttons and the key
// card's flag and settings buttons. A picture that cannot be loaded falls back to the round
// "notfound" flag when its path is a round flag, and to a dark-blue spinner otherwise (also
// while there is no picture yet).
class MyButtonC : public SquareKitButton {
    Q_OBJECT
public:
    MyButtonC(std::optional<QString> picture, bool padded, const QString& accessibleName,
              QWidget* parent = nullptr);

    std::optional<QString> picture() const { return _picture; }
    void setPicture(std::optional<QString> picture);
    bool padded() const { return _padded; }

    // True while the spinner stands in for the picture (known after the first paint).
    bool showsSpinner() const;

    static inline const QString roundFlagFallback =
        QStringLiteral("assets/flags_circle/notfound.webp");

protected:
    void paintContent(QPainter& painter, const QRect& inner) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void _showSpinner(bool spin);

    std::optional<QString> _picture;
    bool _padded;
    Spinner* _spinner = nullptr;
};
