#pragma once

#include <QObject>
#include <memory>

#include "platform/owned_wait.h"

// A wait for one emission of `signal` by `sender` on behalf of `owner`, that ends early when
// the owner is destroyed. An emission resumes the waiting coroutine from the event loop, not
// inside the emission; the signal's arguments are not kept. When the owner goes, the coroutine
// resumes at once (inside the owner's destruction, where a QPointer to the owner already reads
// null) and finishes. Awaiting the signal through qCoro() instead loses the resumption for good
// when the sender goes before it is delivered, as a reply or a worker owned by the owner does
// with it, and the coroutine's frame with everything it holds is never freed.
class SignalWait : public OwnedWait {
public:
    template <typename Sender, typename Signal>
    SignalWait(QObject* owner, const Sender* sender, Signal signal) {
        if (!owner || !sender) {
            _state->over = true;
            return;
        }
        QObject* watcher = _watcher(owner);
        const std::shared_ptr<State> state = _state;
        QObject::connect(
            sender, signal, watcher,
            [watcher, state] {
                watcher->deleteLater();
                state->end();
            },
            Qt::QueuedConnection);
    }

private:
    // A child of the owner, so it goes with the owner; its end is the wait's end.
    QObject* _watcher(QObject* owner) const;
};
