/*
 * Shows a warning with two buttons and turns the click into an answer for the awaiting caller. The
 * static show() builds the dialog, wires both buttons to close it through the navigator, and waits
 * for the navigator's result. The texts are set again at each change of the app state, which must
 * outlive the dialog.
 */
#include "ui/alien_key_dialog.h"

#include <QPointer>
#include <QUrl>

#include "models/app_state.h"
#include "ui/error_dialog.h"
#include "ui/kit/my_button.h"
#include "ui/navigator.h"
#include "ui/web_page.h"

AlienKeyDialog::AlienKeyDialog(AppState& appState, bool isBase64, QString purchasePageUrl,
                               std::function<void()> onCancel, std::function<void()> onContinue,
                               QWidget* parent)
    : MessageDialog(Body::scrollable, parent),
      _appState(appState),
      _isBase64(isBase64),
      _purchasePageUrl(std::move(purchasePageUrl)),
      _onCancel(std::move(onCancel)),
      _onContinue(std::move(onContinue)) {
    setTitlePicture(ErrorDialog::warningPicture);
    // Both buttons start without a label and get it from _retranslate(), which finds them by
    // position: the purchase button must be added first, and both before that call.
    MyButton* buy = addButton({});
    MyButton* goOn = addButton({});
    connect(buy, &QAbstractButton::clicked, this, [this] {
        openWebPage(QUrl(_purchasePageUrl));
        if (_onCancel) {
            _onCancel();
        }
    });
    connect(goOn, &QAbstractButton::clicked, this, [this] {
        // The callback is looked up at the click, not when connecting, so show() can still set it
        // after construction.
        if (_onContinue) {
            _onContinue();
        }
    });
    _retranslate();
    connect(&_appState, &AppState::changed, this, &AlienKeyDialog::_retranslate);
}

void AlienKeyDialog::_retranslate() {
    const LocaleCustom& locale = _appState.localeCustom();
    setTitle(locale.text(TextKey::warning));
    setBodyText(locale.text(_isBase64 ? TextKey::base64KeyDescr : TextKey::alienKeyDescr));
    buttons()[0]->setLabel(locale.text(TextKey::buyKey));
    buttons()[1]->setLabel(
        locale.text(_isBase64 ? TextKey::continueButton : TextKey::riskDataButton));
}

QCoro::Task<std::optional<bool>> AlienKeyDialog::show(QWidget* from, AppState& appState,
                                                      QString purchasePageUrl, bool isBase64) {
    // Without a navigator there is nothing to show the dialog on, so the caller gets no answer and
    // no dialog is made.
    Navigator* navigator = Navigator::of(from);
    if (!navigator) {
        co_return std::nullopt;
    }
    QPointer<Navigator> guard(navigator);
    // Both actions close this dialog with their answer, when the navigator can go back.
    auto* dialog = new AlienKeyDialog(appState, isBase64, std::move(purchasePageUrl), {}, {});
    // The callbacks need a pointer to the dialog, which exists only now, hence the empty ones
    // passed to the constructor. Guarded pointers turn a click into nothing once the navigator or
    // the dialog is gone.
    QPointer<AlienKeyDialog> dialogGuard(dialog);
    dialog->_onCancel = [guard, dialogGuard] {
        if (guard && dialogGuard && guard->canPop()) {
            guard->closeDialog(dialogGuard, false);
        }
    };
    dialog->_onContinue = [guard, dialogGuard] {
        if (guard && dialogGuard && guard->canPop()) {
            guard->closeDialog(dialogGuard, true);
        }
    };
    const DialogOptions options{true, barrierOpacity};
    co_return co_await navigator->showDialog(dialog, options);
}
