/*
 * Connects a light-grey icon button's click to a stored action and then drops the keyboard focus,
 * allowing for the action deleting the button.
 */
#include "ui/paste_button.h"

#include <QPointer>

namespace {
const QColor lightGrey{0xE0, 0xE0, 0xE0};
}  // namespace

PasteButton::PasteButton(std::function<void()> onPressed, QWidget* parent)
    : MyButton(label, lightGrey, parent), _onPressed(std::move(onPressed)) {
    setLeadingIcon(picture);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // The action may hide this button.
        QPointer<PasteButton> self(this);
        if (_onPressed) {
            _onPressed();
        }
        // `self` is null if the action deleted the button, and then no member may be touched.
        if (self && self->hasFocus()) {
            self->clearFocus();
        }
    });
}
