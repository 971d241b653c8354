#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <QTest>
#include <QThread>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/worker.h"

namespace {

// A job that stays until `release` is set (or a few seconds have passed); true when it was
// released rather than given up.
bool holdUntil(const std::atomic<bool>& release) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!release.load()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

QCoro::Task<void> runAndNote(std::function<bool()> job, QThread** resumedOn, int* results) {
    const bool released = co_await Worker::run(std::move(job));
    *resumedOn = QThread::currentThread();
    *results += released ? 1 : 0;
}

}  // namespace

// More long jobs than the machine has cores, and one more that ends them: none waits for another
// to end before it starts, as it would on a pool of one thread per core.
TEST(Worker, LongJobsDoNotHoldUpTheNext) {
    const int longJobs = QThread::idealThreadCount() + 1;
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto running = std::make_shared<std::atomic<int>>(0);
    int results = 0;
    QThread* resumedOn = nullptr;
    std::vector<QCoro::Task<void>> tasks;
    for (int i = 0; i < longJobs; ++i) {
        tasks.push_back(runAndNote(
            [release, running] {
                ++*running;
                return holdUntil(*release);
            },
            &resumedOn, &results));
    }
    // The last job ends the others, so it must start while they all still run.
    tasks.push_back(runAndNote(
        [release, running, longJobs] {
            while (running->load() < longJobs) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            release->store(true);
            return true;
        },
        &resumedOn, &results));
    ASSERT_TRUE(QTest::qWaitFor([&] { return results == longJobs + 1; }, 20000))
        << results << " of " << longJobs + 1 << " jobs ended by being released";
    EXPECT_EQ(resumedOn, QThread::currentThread());
}

// The caller's coroutine may be gone by the time the work ends: the work still runs to its end.
TEST(Worker, WorkRunsToItsEndWhenNobodyWaits) {
    auto ended = std::make_shared<std::atomic<bool>>(false);
    int results = 0;
    QThread* resumedOn = nullptr;
    {
        const QCoro::Task<void> forgotten = runAndNote(
            [ended] {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                ended->store(true);
                return true;
            },
            &resumedOn, &results);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return ended->load() && results == 1; }, 5000));
    EXPECT_EQ(resumedOn, QThread::currentThread());
}
