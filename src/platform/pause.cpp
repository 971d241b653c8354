#include "platform/pause.h"

#include <QTimer>

Pause::Pause(QObject* owner, std::chrono::milliseconds duration) {
    if (!owner) {
        _state->over = true;
        return;
    }
    // The owner's child, so it goes with the owner: its `destroyed` is the owner's end. It
    // deletes itself once it has fired.
    auto* timer = new QTimer(owner);
    timer->setSingleShot(true);
    const std::shared_ptr<State> state = _state;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, state] {
        timer->deleteLater();
        state->end();
    });
    _endWith(timer);
    timer->start(duration);
}
