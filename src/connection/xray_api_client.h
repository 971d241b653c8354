#pragma once

#include <qcoro/qcorotask.h>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "platform/result.h"

class CompletionThread;

namespace grpc {
class Channel;
class ChannelArguments;
class ClientContext;
}  // namespace grpc

// One entry of the observatory's answer: the delay Xray measured for one outbound.
struct OutboundDelay {
    QString outboundTag;
    qint64 delay = 0;
};

// What the balancer reports about itself.
struct BalancerInfo {
    QStringList principleTargetTags;  // the servers it uses now
    QString overrideTarget;           // the pinned server, empty for its own choice
};

// The plain-text gRPC channel to Xray's API inbound and the three calls the client makes on it.
//
// grpc++ completes calls on its own threads; every answer is handed back to the thread that
// created this object through a queued invocation, so the awaiting coroutine resumes on the UI
// thread and never touches a model from elsewhere. Each call holds everything it needs by
// itself, so the client may be destroyed while calls are still out.
class XrayApiClient {
public:
    // Idle for 5 minutes, 50 minutes to establish a connection, no keep-alive pings (a 20 s
    // ping time-out, none without calls); back-off and user agent left at the library's defaults.
    static constexpr int idleTimeoutMs = 5 * 60 * 1000;
    static constexpr int connectTimeoutMs = 50 * 60 * 1000;
    static constexpr int keepAliveTimeoutMs = 20 * 1000;

    static grpc::ChannelArguments channelArguments();

    // Opens the channel lazily: nothing is sent until the first call.
    XrayApiClient(const QString& host, int port);
    ~XrayApiClient();

    XrayApiClient(const XrayApiClient&) = delete;
    XrayApiClient& operator=(const XrayApiClient&) = delete;

    QCoro::Task<Result<QList<OutboundDelay>>> getOutboundStatus();
    QCoro::Task<Result<BalancerInfo>> getBalancerInfo(QString tag);
    QCoro::Task<Result<void>> overrideBalancerTarget(QString balancerTag, QString target);

    // Cancels the calls still waiting for an answer (they complete with an error) and drops the
    // channel. Calls made afterwards fail at once.
    void shutdown();
    bool isShutDown() const { return _channel == nullptr; }

    QString target() const { return _target; }

    // Calls of every client whose answer has not yet been handed back. A process should not
    // end while gRPC still works on some.
    static int callsInFlight();

private:
    void _track(const std::shared_ptr<grpc::ClientContext>& context);

    QString _target;
    std::shared_ptr<grpc::Channel> _channel;
    // The queue the calls complete on, shared with each call.
    std::shared_ptr<CompletionThread> _completion;
    // Lives on the creating thread; the answers are queued to it.
    std::shared_ptr<QObject> _receiver;
    std::vector<std::weak_ptr<grpc::ClientContext>> _inFlight;
};
