#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include "connection/core_process.h"

// Ending a core whose start is still being decided completes the start at once: the connect
// sequence waiting on it must not outlive an owner that has given up on it.
TEST(CoreProcess, EndDecidesAWaitingStartAtOnce) {
    CoreProcess core(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
    QCoro::Task<bool> starting = core.start();
    if (starting.isReady()) {
        GTEST_SKIP() << "the start was decided before it could be awaited";
    }
    core.end();
    ASSERT_TRUE(starting.isReady());
    EXPECT_FALSE(QCoro::waitFor(std::move(starting)));
    EXPECT_EQ(core.processId(), 0);
}
