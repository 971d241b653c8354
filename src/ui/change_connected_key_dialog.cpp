#include "ui/change_connected_key_dialog.h"

#include <QPointer>

#include "connection/connection_provider.h"
#include "models/app_state.h"
#include "ui/error_dialog.h"
#include "ui/kit/my_button.h"
#include "ui/navigator.h"

ChangeConnectedKeyDialog::ChangeConnectedKeyDialog(AppState& appState,
                                                   ConnectionProvider& connection, QWidget* parent)
    : MessageDialog(Body::plain, parent), _appState(appState), _connection(connection) {
    setTitlePicture(ErrorDialog::warningPicture);
    // Both buttons start without a label; _retranslate fills them by index, so `disconnect` has to
    // be added before `stay`.
    MyButton* disconnect = addButton({});
    MyButton* stay = addButton({});
    connect(disconnect, &QAbstractButton::clicked, this, [this] {
        // Started, not awaited: the caller goes on while the disconnection runs.
        _connection.disconnect();
        if (Navigator* navigator = Navigator::of(this); navigator && navigator->canPop()) {
            navigator->closeDialog(this, true);
        }
    });
    connect(stay, &QAbstractButton::clicked, this, [this] {
        if (Navigator* navigator = Navigator::of(this); navigator && navigator->canPop()) {
            navigator->closeDialog(this, false);
        }
    });
    _retranslate();
    connect(&_appState, &AppState::changed, this, &ChangeConnectedKeyDialog::_retranslate);
}

void ChangeConnectedKeyDialog::_retranslate() {
    const LocaleCustom& locale = _appState.localeCustom();
    setTitle(locale.text(TextKey::warning));
    setBodyText(locale.text(TextKey::changeConnectedKeyDescr));
    buttons()[0]->setLabel(locale.text(TextKey::disconnect));
    buttons()[1]->setLabel(locale.text(TextKey::notDisconnect));
}

QCoro::Task<std::optional<bool>> showChangeConnectedKeyDialog(QWidget* from, AppState& appState,
                                                              ConnectionProvider& connection) {
    Navigator* navigator = Navigator::of(from);
    if (!navigator) {
        // No navigator means no dialog, and the caller gets the same empty result as for a click
        // beside it.
        co_return std::nullopt;
    }
    auto* dialog = new ChangeConnectedKeyDialog(appState, connection);
    // True lets a click on the barrier close the dialog.
    const DialogOptions options{true, ChangeConnectedKeyDialog::barrierOpacity};
    co_return co_await navigator->showDialog(dialog, options);
}
