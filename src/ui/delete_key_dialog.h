#pragma once

#include <functional>

#include <qcoro/qcorotask.h>

#include "ui/message_dialog.h"

class AppState;

// Confirms the deletion of a key: `yesDelete` closes the dialog and then runs `onDelete`;
// `noDelete` and a click beside it only close it.
class DeleteKeyDialog : public MessageDialog {
    Q_OBJECT
public:
    DeleteKeyDialog(AppState& appState, std::function<void()> onDelete, QWidget* parent = nullptr);

    using MessageDialog::show;
    // Opens the confirmation from `from`'s window; completes when it has closed.
    static QCoro::Task<void> show(QWidget* from, AppState& appState,
                                  std::function<void()> onDelete);

    static constexpr double barrierOpacity = 0.75;

private:
    void _retranslate();

    AppState& _appState;
    std::function<void()> _onDelete;
};
