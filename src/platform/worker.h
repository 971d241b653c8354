#pragma once

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QThread>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "platform/signal_wait.h"

// The one way the program runs blocking work (a large parse, a signature check) away from the
// UI thread: on a thread of its own, made for this piece of work, whose result is handed back
// to the awaiting coroutine on the caller's thread. A thread of its own rather than a shared
// pool: on a two-core machine a pool of two threads would let one long job hold up the next.
namespace Worker {

// `work` must not touch objects of the caller's thread; it runs to its end even if the caller
// no longer waits, and the thread is joined before the caller resumes.
template <typename F>
QCoro::Task<std::invoke_result_t<F>> run(F work) {
    using R = std::invoke_result_t<F>;
    auto result = std::make_shared<std::optional<R>>();
    std::unique_ptr<QThread> thread(
        QThread::create([result, work = std::move(work)]() mutable { result->emplace(work()); }));
    // The end is listened for before the start. Asking the thread whether it has ended and then
    // listening (as awaiting qCoro(thread).waitForFinished() does) misses an end that falls
    // between the two, and the caller would wait for ever.
    QObject owner;
    SignalWait ended(&owner, thread.get(), &QThread::finished);
    thread->start();
    co_await ended;
    thread->wait();
    co_return std::move(**result);
}

}  // namespace Worker
