/*
 * Builds the dialog for errors and warnings and opens its plain error form. Button i runs action
 * i, so the labels and the stored actions must stay in the same order. The texts are put again on
 * each app state change.
 */
#include "ui/error_dialog.h"

#include <QPointer>

#include "models/app_state.h"
#include "ui/kit/my_button.h"
#include "ui/navigator.h"

ErrorDialog::ErrorDialog(AppState& appState, const QString& errorText, bool isWarning,
                         bool closeOnButton, QList<DialogButton> buttons, QWidget* parent)
    // A firewall or core error can run far longer than the window: it scrolls, and the buttons
    // below it stay in sight.
    : MessageDialog(Body::scrollable, parent),
      _appState(appState),
      _isWarning(isWarning),
      _closeOnButton(closeOnButton),
      _buttonActions(std::move(buttons)) {
    setTitlePicture(isWarning ? warningPicture : errorPicture);
    setBodyText(errorText);
    for (int i = 0; i < _buttonActions.size(); ++i) {
        MyButton* button = addButton(_buttonActions[i].label);
        connect(button, &QAbstractButton::clicked, this, [this, i] { _activate(i); });
    }
    // During construction this virtual call reaches only ErrorDialog's version; a subclass that
    // overrides it must call its own from its constructor. The connection below does reach the
    // override.
    retranslate();
    connect(&_appState, &AppState::changed, this, [this] { retranslate(); });
}

void ErrorDialog::retranslate() {
    setTitle(_appState.localeCustom().text(_isWarning ? TextKey::warning : TextKey::error));
}

void ErrorDialog::setButtonLabel(int index, const QString& label) {
    if (index >= 0 && index < buttons().size()) {
        buttons()[index]->setLabel(label);
        _buttonActions[index].label = label;
    }
}

// An index outside the list yields a default button with an empty action, which the last check
// skips.
void ErrorDialog::_activate(int index) {
    // Copied: closing deletes this dialog once control returns to the event loop.
    const std::function<void()> onTap = _buttonActions.value(index).onTap;
    if (_closeOnButton) {
        if (Navigator* navigator = Navigator::of(this); navigator && navigator->canPop()) {
            navigator->closeDialog(this);
        }
    }
    if (onTap) {
        onTap();
    }
}

// The text is taken by value, so it lives in the coroutine while the dialog is open. Without a
// navigator nothing is shown.
QCoro::Task<void> showErrorDialog(QWidget* from, AppState& appState, QString errorText) {
    Navigator* navigator = Navigator::of(from);
    if (!navigator) {
        co_return;
    }
    const QList<DialogButton> buttons{DialogButton{ErrorDialog::okLabel, {}}};
    auto* dialog = new ErrorDialog(appState, errorText, false, true, buttons);
    const DialogOptions options{false, ErrorDialog::barrierOpacity};
    co_await navigator->showDialog(dialog, options);
}
