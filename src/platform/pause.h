#pragma once

#include <QObject>
#include <chrono>
#include <coroutine>
#include <memory>

// A wait of `duration` on behalf of `owner`, counted from construction, that ends early when
// the owner is destroyed. A sequence pausing for its owner then resumes at once (inside the
// owner's destruction, where a QPointer to the owner already reads null) and finishes, rather
// than keeping its frame and everything the frame holds until a timer nobody needs fires on an
// event loop that may never turn again.
class Pause {
public:
    // Copies share the one wait (QCoro hands the awaiter on by value).
    Pause(QObject* owner, std::chrono::milliseconds duration);

    bool await_ready() const { return _state->over; }
    void await_suspend(std::coroutine_handle<> waiting) { _state->waiting = waiting; }
    void await_resume() const {}

private:
    struct State {
        bool over = false;
        std::coroutine_handle<> waiting;
        // Marks the wait over and resumes whoever waits, once.
        void end();
    };
    std::shared_ptr<State> _state = std::make_shared<State>();
};
