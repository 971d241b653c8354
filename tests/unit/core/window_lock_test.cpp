#include <gtest/gtest.h>

#include <QLockFile>
#include <QSignalSpy>
#include <QTest>

#include "core/window_lock.h"
#include "support/test_env.h"

namespace {

// Waits for the lock's attempt to end (its notice comes through the event loop, so a spy made
// right after the lock hears it); true when it said so once and is settled.
bool settles(WindowLock& lock) {
    QSignalSpy settled(&lock, &WindowLock::settled);
    return settled.wait(5000) && !settled.wait(50) && lock.isSettled();
}

}  // namespace

// Taken on a thread (its folder made first), held until the object goes: meanwhile
// talvovpn-cli and a second window find it taken.
TEST(WindowLock, IsTakenBesideTheStartAndHeldUntilItGoes) {
    const QString path = TestEnv::dir() + QStringLiteral("/new/folder/keys.window.lock");
    {
        WindowLock lock(path);
        ASSERT_TRUE(settles(lock));
        EXPECT_TRUE(lock.isHeld());

        QLockFile cli(path);
        cli.setStaleLockTime(0);
        EXPECT_FALSE(cli.tryLock(0));
        EXPECT_EQ(cli.error(), QLockFile::LockFailedError);

        WindowLock second(path);
        ASSERT_TRUE(settles(second));
        EXPECT_FALSE(second.isHeld());
    }
    QLockFile afterwards(path);
    EXPECT_TRUE(afterwards.tryLock(0));
}

// A step asked for before the attempt ends runs once when it does; one asked for afterwards
// runs at once.
TEST(WindowLock, StepsRunOnceTheAttemptHasEnded) {
    WindowLock lock(TestEnv::dir() + QStringLiteral("/steps.window.lock"));
    QObject context;
    int early = 0;
    lock.whenSettled(&context, [&] { ++early; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return early > 0; }, 5000));
    QTest::qWait(50);
    EXPECT_EQ(early, 1);
    int late = 0;
    lock.whenSettled(&context, [&] { ++late; });
    EXPECT_EQ(late, 1);
}
