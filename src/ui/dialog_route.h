#pragma once

#include <QObject>
#include <coroutine>
#include <optional>

// One open dialog as the navigator tracks it. It reports the answer exactly once: when the
// dialog closes, or with none when it goes away unanswered, so an awaiting caller always
// resumes. The caller resumes at once, inside the close, so that what the dialog does after
// closing (a button's action) runs after the caller has seen the answer.
class DialogRoute : public QObject {
    Q_OBJECT
public:
    DialogRoute() = default;
    ~DialogRoute() override;

    std::optional<bool> answer() const { return _answer; }
    bool isFinished() const { return _finished; }
    void finish(std::optional<bool> answer);

    // co_await on the route gives its answer once it has finished.
    struct Awaiter {
        DialogRoute* route;
        bool await_ready() const noexcept { return route->_finished; }
        void await_suspend(std::coroutine_handle<> waiting) noexcept { route->_waiting = waiting; }
        std::optional<bool> await_resume() const noexcept { return route->_answer; }
    };
    Awaiter operator co_await() noexcept { return Awaiter{this}; }

Q_SIGNALS:
    void finished();

private:
    std::optional<bool> _answer;
    bool _finished = false;
    std::coroutine_handle<> _waiting;
};
