#include "platform/signal_wait.h"

#include <utility>

void SignalWait::State::end() {
    over = true;
    if (const std::coroutine_handle<> resumed = std::exchange(waiting, nullptr)) {
        resumed.resume();
    }
}

QObject* SignalWait::_watcher(QObject* owner) const {
    auto* watcher = new QObject(owner);
    const std::shared_ptr<State> state = _state;
    QObject::connect(watcher, &QObject::destroyed, [state] { state->end(); });
    return watcher;
}
