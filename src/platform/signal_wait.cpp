#include "platform/signal_wait.h"

#include <QTimer>

QObject* SignalWait::_watcher(QObject* owner, std::chrono::milliseconds limit) const {
    auto* watcher = new QObject(owner);
    _endWith(watcher);
    if (limit >= std::chrono::milliseconds::zero()) {
        auto* deadline = new QTimer(watcher);
        deadline->setSingleShot(true);
        const std::shared_ptr<State> state = _state;
        // Queued like the emission, so that the waiting coroutine resumes from the event loop.
        QObject::connect(
            deadline, &QTimer::timeout, watcher,
            [watcher, state] {
                watcher->deleteLater();
                state->end();
            },
            Qt::QueuedConnection);
        deadline->start(limit);
    }
    return watcher;
}
