#pragma once

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <type_traits>
#include <utility>

// How the program runs blocking work (a large parse, a signature check, an SFTP transfer, the
// key store's lock) away from the UI thread: on a thread of Worker's pool, through
// QtConcurrent. A thread whose job runs on for a whole run (the gRPC client's completion queue)
// is no piece of work and keeps a thread of its own. What such a thread, or a job that reports
// as it goes, hands to the UI thread goes as a queued invocation on an object of that thread
// (QMetaObject::invokeMethod(context, ..., Qt::QueuedConnection)), the way the program also
// puts off work of the UI thread to its loop's next turn.
namespace Worker {

// Worker's own pool rather than Qt's global one: the global pool has as many threads as the
// machine has cores, so on a two-core machine an SFTP transfer and the lock attempt would hold
// up a key import until one of them ended. This pool never queues a job: each one starts at
// once, on an idle thread when there is one (idle threads go after 30 s), else on a new one.
QThreadPool* pool();

// Starts `work` on the pool; the future says when it has ended, and what it gave. For work that
// reports as it goes and is waited for by its owner's destructor (SftpFetch); a piece of work
// whose result is awaited goes through run().
template <typename F>
QFuture<std::invoke_result_t<F>> start(F work) {
    return QtConcurrent::run(pool(), std::move(work));
}

// Runs `work` on the pool and gives its result to the awaiting coroutine, which resumes on its
// own thread from the event loop once the work has ended. `work` must not touch objects of the
// caller's thread; it runs to its end even if the caller no longer waits. The end cannot be
// missed: QCoro's wait on a future watches it with a QFutureWatcher, which reports a future that
// finished before it was watched as well.
template <typename F>
QCoro::Task<std::invoke_result_t<F>> run(F work) {
    co_return co_await start(std::move(work));
}

}  // namespace Worker
