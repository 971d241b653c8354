/*
 * Ends a shared wait and resumes its coroutine, directly or when a child object is destroyed.
 */
#include "platform/owned_wait.h"

#include <QObject>
#include <utility>

void OwnedWait::State::end() {
    over = true;
    // Cleared before resuming, so a second end() resumes nothing.
    if (const std::coroutine_handle<> resumed = std::exchange(waiting, nullptr)) {
        resumed.resume();
    }
}

void OwnedWait::_endWith(QObject* child) const {
    const std::shared_ptr<State> state = _state;
    QObject::connect(child, &QObject::destroyed, [state] { state->end(); });
}
