#pragma once

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "connection/xray_api_client.h"
#include "platform/result.h"

class CompletionThread;

namespace grpc {
class Channel;
class ChannelArguments;
class ClientContext;
}  // namespace grpc

// The plain-text gRPC channel to Xray's API inbound. Built into the module talvo_xray_api, which
// exports its factory; the command-line program and the tests may link the module directly.
//
// grpc++ completes calls on its own threads; every answer is handed back to the thread that
// created this object through a queued invocation, so the awaiting coroutine resumes on the UI
// thread and never touches a model from elsewhere. Each call holds everything it needs by
// itself, so the client may be destroyed while calls are still out.
class GrpcXrayApiClient : public XrayApiClient {
public:
    // Idle for 5 minutes, 50 minutes to establish a connection, no keep-alive pings (a 20 s
    // ping time-out, none without calls); back-off and user agent left at the library's defaults.
    static constexpr int idleTimeoutMs = 5 * 60 * 1000;
    static constexpr int connectTimeoutMs = 50 * 60 * 1000;
    static constexpr int keepAliveTimeoutMs = 20 * 1000;

    static grpc::ChannelArguments channelArguments();

    // Opens the channel lazily: nothing is sent until the first call.
    GrpcXrayApiClient(const QString& host, int port);
    ~GrpcXrayApiClient() override;

    GrpcXrayApiClient(const GrpcXrayApiClient&) = delete;
    GrpcXrayApiClient& operator=(const GrpcXrayApiClient&) = delete;

    [[nodiscard]] QCoro::Task<Result<QList<OutboundDelay>>> getOutboundStatus() override;
    [[nodiscard]] QCoro::Task<Result<BalancerInfo>> getBalancerInfo(QString tag) override;
    [[nodiscard]] QCoro::Task<Result<void>> overrideBalancerTarget(QString balancerTag,
                                                                   QString target) override;

    // Cancels the calls still waiting for an answer (they complete with an error) and drops the
    // channel. Calls made afterwards fail at once.
    void shutdown() override;
    bool isShutDown() const override { return _channel == nullptr; }

    QString target() const override { return _target; }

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
