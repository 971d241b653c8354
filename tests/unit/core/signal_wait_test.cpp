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
