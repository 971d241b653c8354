#include "platform/signal_wait.h"

QObject* SignalWait::_watcher(QObject* owner) const {
    auto* watcher = new QObject(owner);
    const std::shared_ptr<State> state = _state;
    QObject::connect(watcher, &QObject::destroyed, [state] { state->end(); });
    return watcher;
}
