#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <QObject>
#include <QTest>
#include <chrono>
#include <memory>

#include "platform/pause.h"

using namespace std::chrono_literals;

namespace {

QCoro::Task<void> pauseThenMark(QObject* owner, std::chrono::milliseconds duration, bool* done) {
    co_await Pause(owner, duration);
    *done = true;
}

}  // namespace

TEST(Pause, LastsItsDuration) {
    QObject owner;
    bool done = false;
    const QCoro::Task<void> task = pauseThenMark(&owner, 20ms, &done);
    EXPECT_FALSE(done);
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
}

// A sequence pausing for an object that goes must finish then, not hold its frame until a
// timer fires on a loop that may never turn again.
TEST(Pause, EndsAtOnceWhenItsOwnerIsDestroyed) {
    auto owner = std::make_unique<QObject>();
    bool done = false;
    const QCoro::Task<void> task = pauseThenMark(owner.get(), 1h, &done);
    EXPECT_FALSE(done);
    owner.reset();
    EXPECT_TRUE(done);
    EXPECT_TRUE(task.isReady());
}

TEST(Pause, WithoutAnOwnerDoesNotWait) {
    bool done = false;
    const QCoro::Task<void> task = pauseThenMark(nullptr, 1h, &done);
    EXPECT_TRUE(done);
}
