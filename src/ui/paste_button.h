#pragma once

#include <functional>

#include "ui/kit/my_button.h"

// The key page's button that fills the key field from the clipboard: light grey, the paste
// picture and the fixed word "paste". Pressing it runs its action and gives the focus up, so
// that the dotted rectangle does not stay on a button that is about to go away. Its accessible
// name is the page's to give, in the page's language.
class PasteButton : public MyButton {
    Q_OBJECT
public:
    explicit PasteButton(std::function<void()> onPressed, QWidget* parent = nullptr);

    static inline const QString label = QStringLiteral("paste");
    static inline const QString picture = QStringLiteral("assets/paste.webp");

private:
    std::function<void()> _onPressed;
};
