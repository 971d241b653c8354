/*
 * Shows a message with the caller's buttons, or a default one, and routes each click by index to
 * _activate(), which closes before it acts.
 */
#include "ui/inform_dialog.h"

#include "ui/kit/my_button.h"
#include "ui/navigator.h"

InformDialog::InformDialog(const QString& message, QList<DialogButton> buttons, QWidget* parent)
    : MessageDialog(Body::scrollable, parent), _buttonActions(std::move(buttons)) {
    // Must come before the loop below, so that an empty list still gives a button to close with.
    if (_buttonActions.isEmpty()) {
        _buttonActions.append(DialogButton{okLabel, {}});
    }
    setTitle(titleText);
    setTitlePicture(picturePath);
    setBodyText(message);
    for (int i = 0; i < _buttonActions.size(); ++i) {
        MyButton* button = addButton(_buttonActions[i].label);
        connect(button, &QAbstractButton::clicked, this, [this, i] { _activate(i); });
    }
}

void InformDialog::_activate(int index) {
    // Copied before the close, so the action does not depend on the dialog's own list afterwards.
    const std::function<void()> onTap = _buttonActions.value(index).onTap;
    if (Navigator* navigator = Navigator::of(this); navigator && navigator->canPop()) {
        navigator->closeDialog(this);
    }
    if (onTap) {
        onTap();
    }
}

QCoro::Task<void> InformDialog::show(QWidget* from, QString message, QList<DialogButton> buttons) {
    Navigator* navigator = Navigator::of(from);
    // Without a navigator nothing is shown and the task completes at once.
    if (!navigator) {
        co_return;
    }
    auto* dialog = new InformDialog(message, std::move(buttons));
    const DialogOptions options{true, barrierOpacity};
    co_await navigator->showDialog(dialog, options);
}
