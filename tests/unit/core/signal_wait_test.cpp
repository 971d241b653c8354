#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <QBuffer>
#include <QObject>
#include <QTest>
#include <memory>

#include "platform/signal_wait.h"

namespace {

QCoro::Task<void> waitThenMark(QObject* owner, QBuffer* sender, bool* done) {
    co_await SignalWait(owner, sender, &QIODevice::readyRead);
    *done = true;
}

}  // namespace

TEST(SignalWait, EmissionResumesFromTheEventLoop) {
    QObject owner;
    QBuffer sender;
    bool done = false;
    const QCoro::Task<void> task = waitThenMark(&owner, &sender, &done);
    Q_EMIT sender.readyRead();
    EXPECT_FALSE(done);  // not inside the emission
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
    EXPECT_TRUE(task.isReady());
    // The one emission ended the wait; its helper object goes soon after.
    EXPECT_TRUE(QTest::qWaitFor([&] { return owner.children().isEmpty(); }, 5000));
}

// The owner's members go before its children: a sender among them takes an emission not yet
// delivered with it. The wait must still end when the owner goes, not hold its frame for ever.
TEST(SignalWait, EndsWhenItsOwnerIsDestroyedEvenAfterTheSenderWentWithAnEmission) {
    auto owner = std::make_unique<QObject>();
    auto sender = std::make_unique<QBuffer>();
    bool done = false;
    const QCoro::Task<void> task = waitThenMark(owner.get(), sender.get(), &done);
    Q_EMIT sender->readyRead();
    sender.reset();
    EXPECT_FALSE(done);
    owner.reset();
    EXPECT_TRUE(done);
    EXPECT_TRUE(task.isReady());
}

TEST(SignalWait, WithoutAnOwnerOrASenderDoesNotWait) {
    QObject owner;
    QBuffer sender;
    const struct {
        QObject* owner;
        QBuffer* sender;
    } cases[] = {{nullptr, &sender}, {&owner, nullptr}};
    for (const auto& c : cases) {
        bool done = false;
        const QCoro::Task<void> task = waitThenMark(c.owner, c.sender, &done);
        EXPECT_TRUE(done);
    }
}

// A wait with a limit ends from the event loop once the limit has passed without an emission,
// and no sooner; an emission within the limit ends it as before.
TEST(SignalWait, LimitEndsTheWaitWhenNothingIsEmitted) {
    QObject owner;
    QBuffer sender;
    bool done = false;
    const auto waitAtMost = [](QObject* o, QBuffer* s, std::chrono::milliseconds limit,
                               bool* d) -> QCoro::Task<void> {
        co_await SignalWait(o, s, &QIODevice::readyRead, limit);
        *d = true;
    };
    const QCoro::Task<void> task =
        waitAtMost(&owner, &sender, std::chrono::milliseconds(100), &done);
    QTest::qWait(20);
    EXPECT_FALSE(done);
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return owner.children().isEmpty(); }, 5000));

    bool emitted = false;
    const QCoro::Task<void> second =
        waitAtMost(&owner, &sender, std::chrono::seconds(60), &emitted);
    Q_EMIT sender.readyRead();
    EXPECT_TRUE(QTest::qWaitFor([&] { return emitted; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return owner.children().isEmpty(); }, 5000));
}
