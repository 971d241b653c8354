#pragma once

#include <QMetaObject>
#include <QProcess>
#include <coroutine>
#include <memory>

// Awaits until a started QProcess has left the Starting state, whichever way: it runs, or it
// could not be started. QCoro's start() waits for `started` alone, so a program that cannot
// start would hold the caller for QCoro's 30-second limit. The caller resumes from the event
// loop, never inside QProcess's own signal, so it may delete the process straight away.
class ProcessStartDecided {
public:
    explicit ProcessStartDecided(QProcess* process) : _process(process) {}

    bool await_ready() const { return _process->state() != QProcess::Starting; }
    void await_suspend(std::coroutine_handle<> waiting);
    void await_resume() const {}

    // For an owner that has given up on the process (and killed it): resumes the waiting
    // coroutine now, from the caller's stack, instead of when the event loop learns of the
    // process's end, which a program on its way out may never see.
    void decideNow();

private:
    // Shared by copies, and by the signal's handler, which may outlive the awaiter.
    struct State {
        std::coroutine_handle<> waiting;
        std::shared_ptr<QMetaObject::Connection> connection;
        // Resumes whoever waits, once.
        void resume();
    };
    QProcess* _process;
    std::shared_ptr<State> _state = std::make_shared<State>();
};
