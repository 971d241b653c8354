#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "connection/location_monitor.h"
#include "core/preferences.h"

// The monitor by itself, on a channel that answers at once: nothing of the provider is needed
// to run it.

namespace {

class AnsweringChannel : public XrayApiClient {
public:
    int statusCalls = 0;
    QStringList overrides;

    QCoro::Task<Result<QList<OutboundDelay>>> getOutboundStatus() override {
        ++statusCalls;
        co_return QList<OutboundDelay>{{QStringLiteral("tag-0"), 80}};
    }
    QCoro::Task<Result<BalancerInfo>> getBalancerInfo(QString) override {
        co_return BalancerInfo{{QStringLiteral("tag-0")}, {}};
    }
    QCoro::Task<Result<void>> overrideBalancerTarget(QString, QString target) override {
        overrides << target;
        co_return Result<void>{};
    }
    void shutdown() override {}
    bool isShutDown() const override { return false; }
    QString target() const override { return QStringLiteral("127.0.0.1:1"); }
};

VpnKeyPtr oneServerKey() {
    auto key = std::make_shared<VpnKeyNew>();
    key->id = QStringLiteral("key-1");
    auto server = std::make_shared<VlessStaticNew>();
    server->tag = QStringLiteral("tag-0");
    server->title = QStringLiteral("Germany");
    key->vlessStatics.append(server);
    return key;
}

}  // namespace

TEST(LocationMonitor, PollsAndNotifiesOnlyBetweenStartAndStop) {
    constexpr std::chrono::milliseconds poll{20};
    Preferences preferences;
    LocationMonitor monitor(preferences, std::nullopt, {poll, std::chrono::seconds(1)});
    QSignalSpy changed(&monitor, &LocationMonitor::changed);
    const auto channel = std::make_shared<AnsweringChannel>();
    const VpnKeyPtr key = oneServerKey();

    // Nothing connected yet: no poll, so nothing for the screens to redraw.
    EXPECT_FALSE(monitor.pollTimer().isActive());
    QTest::qWait(5 * poll.count());
    EXPECT_EQ(changed.count(), 0);

    monitor.follow(key);
    monitor.start({key, channel, std::nullopt});
    EXPECT_TRUE(monitor.pollTimer().isActive());
    ASSERT_TRUE(QTest::qWaitFor([&] { return channel->statusCalls >= 3; }, 5000));
    EXPECT_EQ(monitor.locations().ping(*key->vlessStatics[0]), 40);
    EXPECT_EQ(monitor.locations().active, key->vlessStatics[0]);
    EXPECT_GT(changed.count(), 0);
    monitor.changeLocation(key->vlessStatics[0]);
    EXPECT_EQ(channel->overrides, QStringList{QStringLiteral("tag-0")});

    // Stopped: the channel is let go, the poll ends and so do the notifications; what was
    // measured stays for the next connection of the key.
    monitor.stop();
    EXPECT_FALSE(monitor.isOnline());
    EXPECT_FALSE(monitor.pollTimer().isActive());
    const int calls = channel->statusCalls;
    const qsizetype notified = changed.count();
    QTest::qWait(5 * poll.count());
    EXPECT_EQ(channel->statusCalls, calls);
    EXPECT_EQ(changed.count(), notified);
    monitor.changeLocation(key->vlessStatics[0]);
    EXPECT_EQ(channel->overrides.size(), 1);
    EXPECT_EQ(monitor.locations().ping(*key->vlessStatics[0]), 40);

    // Ended: nothing of the key is active or pinned, and no key is followed.
    monitor.forget();
    EXPECT_TRUE(monitor.locations().servers.isEmpty());
    monitor.follow(key);
    EXPECT_EQ(monitor.locations().active, nullptr);
    EXPECT_EQ(monitor.locations().ping(*key->vlessStatics[0]), 40);
}
