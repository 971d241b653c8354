/*
 * Parks a coroutine until the process changes state or decideNow() is called, whichever comes
 * first; both paths end in State::resume(), which clears the handle before using it.
 */
#include "platform/process_start_decided.h"

#include <QTimer>

void ProcessStartDecided::State::resume() {
    if (const std::coroutine_handle<> resumed = std::exchange(waiting, nullptr)) {
        resumed.resume();
    }
}

void ProcessStartDecided::await_suspend(std::coroutine_handle<> waiting) {
    _state->waiting = waiting;
    const std::shared_ptr<State> state = _state;
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection =
        QObject::connect(_process, &QProcess::stateChanged, _process, [connection, state] {
            QObject::disconnect(*connection);
            // The zero timer lets QProcess's signal return first. If decideNow() runs meanwhile,
            // the handle is already null and this does nothing.
            QTimer::singleShot(0, [state] { state->resume(); });
        });
    _state->connection = connection;
}

void ProcessStartDecided::decideNow() {
    if (_state->connection) {
        QObject::disconnect(*_state->connection);
    }
    _state->resume();
}
