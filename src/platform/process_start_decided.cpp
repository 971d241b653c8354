#include "platform/process_start_decided.h"

#include <QTimer>

void ProcessStartDecided::await_suspend(std::coroutine_handle<> waiting) {
    _connection = QObject::connect(_process, &QProcess::stateChanged, _process, [this, waiting] {
        QObject::disconnect(_connection);
        QTimer::singleShot(0, [waiting] { waiting.resume(); });
    });
}
