#pragma once

#include <QMetaObject>
#include <QProcess>
#include <coroutine>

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

private:
    QProcess* _process;
    QMetaObject::Connection _connection;
};
