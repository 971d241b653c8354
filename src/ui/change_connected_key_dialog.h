#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include "ui/message_dialog.h"

class AppState;
class ConnectionProvider;

// The connected key cannot be changed or deleted: `disconnect` starts the disconnection and
// answers true at once; `notDisconnect` answers false; a click beside it gives no answer.
class ChangeConnectedKeyDialog : public MessageDialog {
    Q_OBJECT
public:
    ChangeConnectedKeyDialog(AppState& appState, ConnectionProvider& connection,
                             QWidget* parent = nullptr);

    static constexpr double barrierOpacity = 0.75;

private:
    void _retranslate();

    AppState& _appState;
    ConnectionProvider& _connection;
};

QCoro::Task<std::optional<bool>> showChangeConnectedKeyDialog(QWidget* from, AppState& appState,
                                                              ConnectionProvider& connection);
