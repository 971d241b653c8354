#pragma once

#include <QProcess>

#include "platform/signal_wait.h"

// Awaits until a started QProcess has left the Starting state, whichever way: it runs, or it
// could not be started. QCoro's start() waits for `started` alone, so a program that cannot
// start would hold the caller for QCoro's 30-second limit. The caller resumes from the event
// loop, never inside QProcess's own signal, so it may delete the process straight away.
class ProcessStartDecided : public SignalWait {
public:
    explicit ProcessStartDecided(QProcess* process)
        : SignalWait(process->state() == QProcess::Starting ? process : nullptr, process,
                     &QProcess::stateChanged) {}

    // For an owner that has given up on the process (and killed it): resumes the waiting
    // coroutine now, from the caller's stack, instead of when the event loop learns of the
    // process's end, which a program on its way out may never see.
    void decideNow() { _state->end(); }
};
