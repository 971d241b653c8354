#pragma once

#include <QObject>
#include <chrono>
#include <memory>

#include "platform/owned_wait.h"

// The program's way to wait for a signal: a wait for one emission of `signal` by `sender` on
// behalf of `owner`, that ends early when the owner is destroyed or, when a `limit` is given,
// once it has passed (the caller tells which by what it then finds). An emission resumes the
// waiting coroutine from the event loop, not inside the emission; the signal's arguments are not
// kept. When the owner goes, the coroutine resumes at once (inside the owner's destruction, where
// a QPointer to the owner already reads null) and finishes. Awaiting the signal through qCoro()
// instead loses the resumption for good when the sender goes before it is delivered, as a reply
// or a worker owned by the owner does with it, and the coroutine's frame with everything it
// holds is never freed; it also resumes inside the emission, where the sender must not be
// deleted. A sender that lives in the waiting frame is its own owner.
class SignalWait : public OwnedWait {
public:
    template <typename Sender, typename Signal>
    SignalWait(QObject* owner, const Sender* sender, Signal signal,
               std::chrono::milliseconds limit = noLimit) {
        if (!owner || !sender) {
            _state->over = true;
            return;
        }
        QObject* watcher = _watcher(owner, limit);
        const std::shared_ptr<State> state = _state;
        QObject::connect(
            sender, signal, watcher,
            [watcher, state] {
                watcher->deleteLater();
                state->end();
            },
            Qt::QueuedConnection);
    }

    static constexpr std::chrono::milliseconds noLimit{-1};

private:
    // A child of the owner, so it goes with the owner; its end is the wait's end.
    QObject* _watcher(QObject* owner, std::chrono::milliseconds limit) const;
};
