#pragma once

#include <coroutine>
#include <memory>

class QObject;

// What a wait on behalf of an owner shares with its copies: whether it is over, and the
// coroutine waiting for it. The waits themselves decide when it ends (a timer, a signal, the
// owner's destruction); ending resumes the waiting coroutine once.
class OwnedWait {
public:
    bool await_ready() const { return _state->over; }
    void await_suspend(std::coroutine_handle<> waiting) { _state->waiting = waiting; }
    void await_resume() const {}

protected:
    struct State {
        bool over = false;
        std::coroutine_handle<> waiting;
        // Marks the wait over and resumes whoever waits, once.
        void end();
    };
    // Ends the wait when `child` (a child of the owner, made for this wait) is destroyed: with
    // the owner, or when the wait deletes it once it is over.
    void _endWith(QObject* child) const;

    // Copies share the one wait (QCoro hands the awaiter on by value).
    std::shared_ptr<State> _state = std::make_shared<State>();
};
