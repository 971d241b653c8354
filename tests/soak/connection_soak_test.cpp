#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>

#include "unit/connection/connection_provider_fixture.h"

// The connection engine run through many whole connections in one process, as a client left
// running for weeks goes through them: every cycle must end disconnected with no core left, and
// what the process holds (descriptors, threads, memory) must not grow from cycle to cycle.

using State = ConnectionProviderState;

namespace {

constexpr int cycles = 200;
// Measured over the ten cycles up to this one (by then every lazily made pool, cache and gRPC
// channel exists) and over the last ten. Each figure is the lowest of its ten: thread pools
// (Qt's, gRPC's) start and retire workers as they please, which a single reading catches at
// random, while anything that leaks lifts the lowest reading too.
constexpr int baselineCycle = 20;
constexpr int window = 10;

// What may differ between the two measurements: a thread pool's worker or a connection being
// torn down at the moment of measuring, and the allocator's own slack.
constexpr int fdSlack = 8;
constexpr int threadSlack = 4;
constexpr qint64 rssSlackKiB = 8 * 1024;

struct Usage {
    int fds = 0;
    int threads = 0;
    qint64 rssKiB = 0;
};

qint64 statusField(const QByteArray& status, const char* name) {
    const QRegularExpression line(QStringLiteral("^%1:\\s+(\\d+)").arg(QLatin1String(name)),
                                  QRegularExpression::MultilineOption);
    const auto match = line.match(QString::fromLatin1(status));
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

Usage lowest(const Usage& a, const Usage& b) {
    return {std::min(a.fds, b.fds), std::min(a.threads, b.threads), std::min(a.rssKiB, b.rssKiB)};
}

Usage measure() {
    QFile file(QStringLiteral("/proc/self/status"));
    (void)file.open(QIODevice::ReadOnly);
    const QByteArray status = file.readAll();
    Usage usage;
    usage.fds = static_cast<int>(QDir(QStringLiteral("/proc/self/fd"))
                                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                                     .size());
    usage.threads = static_cast<int>(statusField(status, "Threads"));
    usage.rssKiB = statusField(status, "VmRSS");
    return usage;
}

// AddressSanitizer keeps freed memory in quarantine on purpose, so memory only grows there;
// its leak check covers that build instead.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool measuresMemory = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool measuresMemory = false;
#else
constexpr bool measuresMemory = true;
#endif
#else
constexpr bool measuresMemory = true;
#endif

class ConnectionSoakTest : public ConnectionProviderFixture {};

}  // namespace

TEST_F(ConnectionSoakTest, TwoHundredCyclesLeaveNothingBehind) {
    ConnectionProvider::Config made = config(std::chrono::milliseconds(50));
    made.timings.pause = std::chrono::milliseconds(30);
    auto& p = make(ConnectMode::vpn, std::move(made));
    const VpnKeyPtr first = simpleKey();
    const VpnKeyPtr second = makeKey({QStringLiteral("Austria"), QStringLiteral("Norway")});
    const auto eventually = [](const std::function<bool()>& condition) {
        return QTest::qWaitFor(condition, 10000);
    };

    std::optional<Usage> baseline;
    std::optional<Usage> last;
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        SCOPED_TRACE(cycle);
        seen.clear();
        connectAndSettle(first);
        ASSERT_EQ(p.state(), State::connect) << p.errorMessage().value_or(QString()).toStdString();

        // A change to another key while connected.
        connectAndSettle(second);
        ASSERT_EQ(p.state(), State::connect) << p.errorMessage().value_or(QString()).toStdString();
        ASSERT_EQ(p.currentKey(), second);

        // Pinned, then back to the balancer's own choice; after the connection's own first pin,
        // which would otherwise race with ours.
        ASSERT_TRUE(eventually(
            [&] { return p.locationMonitor().locations().pinned == second->vlessStatics[0]; }));
        p.locationMonitor().changeLocation(second->vlessStatics[1]);
        ASSERT_TRUE(eventually(
            [&] { return p.locationMonitor().locations().pinned == second->vlessStatics[1]; }));
        p.locationMonitor().changeLocation(nullptr);
        ASSERT_TRUE(eventually([&] { return p.locationMonitor().locations().pinned == nullptr; }));

        p.disconnect();
        ASSERT_TRUE(waitForState(State::disconnect));
        ASSERT_TRUE(eventually([&] { return p.sequencesInFlight() == 0; }));
        ASSERT_TRUE(noCoreRuns());
        ASSERT_TRUE(eventually([] { return GrpcXrayApiClient::callsInFlight() == 0; }));

        const Usage now = measure();
        if (cycle > baselineCycle - window && cycle <= baselineCycle) {
            baseline = baseline ? lowest(*baseline, now) : now;
        } else if (cycle > cycles - window) {
            last = last ? lowest(*last, now) : now;
        }
    }
    std::printf(
        "cycles %d-%d: %d fds, %d threads, %lld KiB resident; cycles %d-%d: %d fds, "
        "%d threads, %lld KiB resident\n",
        baselineCycle - window + 1, baselineCycle, baseline->fds, baseline->threads,
        static_cast<long long>(baseline->rssKiB), cycles - window + 1, cycles, last->fds,
        last->threads, static_cast<long long>(last->rssKiB));
    EXPECT_LE(last->fds, baseline->fds + fdSlack);
    EXPECT_LE(last->threads, baseline->threads + threadSlack);
    if (measuresMemory) {
        EXPECT_LE(last->rssKiB, baseline->rssKiB + rssSlackKiB);
    }
}
