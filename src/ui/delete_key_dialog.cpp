#include "ui/delete_key_dialog.h"

#include "models/app_state.h"
#include "ui/kit/my_button.h"
#include "ui/navigator.h"

DeleteKeyDialog::DeleteKeyDialog(AppState& appState, std::function<void()> onDelete,
                                 QWidget* parent)
    : MessageDialog(Body::elidedLine, parent), _appState(appState), _onDelete(std::move(onDelete)) {
    // Both labels start empty; _retranslate() fills them by index, so "yes" must be added first
    // and "no" second.
    MyButton* yes = addButton({});
    MyButton* no = addButton({});
    connect(yes, &QAbstractButton::clicked, this, [this] {
        // Copied: the dialog is on its way out once it is closed.
        const std::function<void()> onDelete = _onDelete;
        // If there is no navigator or nothing to pop, the close is skipped but the callback below
        // still runs.
        if (Navigator* navigator = Navigator::of(this); navigator && navigator->canPop()) {
            navigator->closeDialog(this, true);
        }
        if (onDelete) {
            onDelete();
        }
    });
    connect(no, &QAbstractButton::clicked, this, [this] {
        if (Navigator* navigator = Navigator::of(this); navigator && navigator->canPop()) {
            navigator->closeDialog(this, false);
        }
    });
    _retranslate();
    connect(&_appState, &AppState::changed, this, &DeleteKeyDialog::_retranslate);
}

void DeleteKeyDialog::_retranslate() {
    const LocaleCustom& locale = _appState.localeCustom();
    setTitle(locale.text(TextKey::deleteKeyQuestion));
    setBodyText(locale.text(TextKey::notBeUndone));
    buttons()[0]->setLabel(locale.text(TextKey::yesDelete));
    buttons()[1]->setLabel(locale.text(TextKey::noDelete));
}

QCoro::Task<void> DeleteKeyDialog::show(QWidget* from, AppState& appState,
                                        std::function<void()> onDelete) {
    Navigator* navigator = Navigator::of(from);
    // Without a navigator the task completes at once, and onDelete is never called.
    if (!navigator) {
        co_return;
    }
    auto* dialog = new DeleteKeyDialog(appState, std::move(onDelete));
    const DialogOptions options{true, barrierOpacity};
    co_await navigator->showDialog(dialog, options);
}
