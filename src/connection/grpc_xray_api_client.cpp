#include "connection/grpc_xray_api_client.h"

#include <grpcpp/grpcpp.h>

#include <QMetaObject>
#include <atomic>
#include <climits>
#include <coroutine>
#include <functional>
#include <thread>
#include <utility>

#include "app/observatory/command/command.grpc.pb.h"
#include "app/router/command/command.grpc.pb.h"
#include "connection/observatory_delays.h"

// gRPC's callback API completes calls on threads of its own that wake every second whether a
// call is out or not, most of what a connection cost while idle. The calls here complete on a
// completion queue of the client's, whose one thread sleeps until an answer comes. That thread
// is a loop that lasts as long as the client, not a piece of work with an end, so it is a
// thread of its own rather than a Worker job: on Worker's pool it would hold a pool thread
// for the client's whole life, and this module (opened on first use) links none of the layers.
class CompletionThread {
public:
    // What to run once an operation on the queue is over; its address is the operation's tag.
    using Done = std::function<void()>;

    CompletionThread()
        : _thread([this] {
              void* tag = nullptr;
              bool ok = false;
              while (_queue.Next(&tag, &ok)) {
                  std::unique_ptr<Done> done(static_cast<Done*>(tag));
                  (*done)();
              }
          }) {}

    // Only once no call holds it: every operation on the queue is over by then.
    ~CompletionThread() {
        _queue.Shutdown();
        _thread.join();
    }

    CompletionThread(const CompletionThread&) = delete;
    CompletionThread& operator=(const CompletionThread&) = delete;

    grpc::CompletionQueue* queue() { return &_queue; }

private:
    grpc::CompletionQueue _queue;
    std::thread _thread;
};

namespace {

namespace observatory = xray::core::app::observatory::command;
namespace router = xray::app::router::command;

const QString shutDownText = QStringLiteral("the API channel is shut down");

std::atomic<int> pendingAnswers{0};

// Everything one call needs until its answer has been read: gRPC requires the context, the
// messages, the stub and the queue to outlive the call, and the answer may come after the
// client is gone.
template <typename Stub, typename Request, typename Response>
struct UnaryCall {
    std::shared_ptr<grpc::ClientContext> context = std::make_shared<grpc::ClientContext>();
    std::unique_ptr<Stub> stub;
    std::shared_ptr<CompletionThread> completion;
    std::unique_ptr<grpc::ClientAsyncResponseReader<Response>> reader;
    Request request;
    Response response;
    grpc::Status status;
    std::shared_ptr<QObject> receiver;
    std::coroutine_handle<> waiter;

    // Starts the call made by `prepare` (a stub's PrepareAsync method); `done` gets the status
    // on the queue's thread.
    template <typename Prepare, typename Done>
    void start(Prepare prepare, Done done) {
        reader = ((*stub).*prepare)(context.get(), request, completion->queue());
        reader->StartCall();
        reader->Finish(
            &response, &status,
            new CompletionThread::Done([this, done = std::move(done)]() mutable { done(status); }));
    }
};

// Starts the call when the coroutine suspends and resumes it, on the receiver's thread, once
// gRPC reports the outcome on one of its own threads.
template <typename Call, typename Start>
class AnswerAwaiter {
public:
    AnswerAwaiter(std::shared_ptr<Call> call, Start start)
        : _call(std::move(call)), _start(std::move(start)) {}

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> waiter) {
        _call->waiter = waiter;
        ++pendingAnswers;
        // The call's state moves on with the answer and is let go on the receiver's thread:
        // its last reference may hold the last one to the channel, which must not be
        // destroyed on one of gRPC's own threads.
        _start(*_call, [call = _call](grpc::Status status) mutable {
            auto answered = std::move(call);
            answered->status = std::move(status);
            QObject* receiver = answered->receiver.get();
            QMetaObject::invokeMethod(
                receiver,
                [answered = std::move(answered)]() mutable {
                    const auto done = std::move(answered);
                    --pendingAnswers;
                    done->waiter.resume();
                },
                Qt::QueuedConnection);
        });
    }

    void await_resume() const noexcept {}

private:
    std::shared_ptr<Call> _call;
    Start _start;
};

QString statusText(const grpc::Status& status) {
    return QStringLiteral("gRPC status %1: %2")
        .arg(static_cast<int>(status.error_code()))
        .arg(QString::fromStdString(status.error_message()));
}

}  // namespace

grpc::ChannelArguments GrpcXrayApiClient::channelArguments() {
    grpc::ChannelArguments args;
    args.SetInt(GRPC_ARG_CLIENT_IDLE_TIMEOUT_MS, idleTimeoutMs);
    // grpc++ has no separate connect time-out: this is the shortest time a connection attempt
    // is given before it counts as failed. The back-off between attempts stays the default.
    args.SetInt(GRPC_ARG_MIN_RECONNECT_BACKOFF_MS, connectTimeoutMs);
    args.SetInt(GRPC_ARG_KEEPALIVE_TIME_MS, INT_MAX);
    args.SetInt(GRPC_ARG_KEEPALIVE_TIMEOUT_MS, keepAliveTimeoutMs);
    args.SetInt(GRPC_ARG_KEEPALIVE_PERMIT_WITHOUT_CALLS, 0);
    return args;
}

int GrpcXrayApiClient::callsInFlight() {
    return pendingAnswers.load();
}

GrpcXrayApiClient::GrpcXrayApiClient(const QString& host, int port)
    : _target(QStringLiteral("%1:%2").arg(host).arg(port)),
      _receiver(new QObject, [](QObject* receiver) { receiver->deleteLater(); }) {
    _completion = std::make_shared<CompletionThread>();
    _channel = grpc::CreateCustomChannel(_target.toStdString(), grpc::InsecureChannelCredentials(),
                                         channelArguments());
}

GrpcXrayApiClient::~GrpcXrayApiClient() {
    shutdown();
}

void GrpcXrayApiClient::shutdown() {
    for (const auto& weak : _inFlight) {
        if (auto context = weak.lock()) {
            context->TryCancel();
        }
    }
    _inFlight.clear();
    _channel.reset();
}

void GrpcXrayApiClient::_track(const std::shared_ptr<grpc::ClientContext>& context) {
    std::erase_if(_inFlight, [](const auto& weak) { return weak.expired(); });
    _inFlight.push_back(context);
}

QCoro::Task<Result<QList<OutboundDelay>>> GrpcXrayApiClient::getOutboundStatus() {
    if (!_channel) {
        co_return failure(shutDownText);
    }
    auto call = std::make_shared<
        UnaryCall<observatory::ObservatoryService::Stub, observatory::GetOutboundStatusRequest,
                  observatory::GetOutboundStatusResponse>>();
    call->stub = observatory::ObservatoryService::NewStub(_channel);
    call->receiver = _receiver;
    call->completion = _completion;
    _track(call->context);
    co_await AnswerAwaiter(call, [](auto& c, auto done) {
        c.start(&observatory::ObservatoryService::Stub::PrepareAsyncGetOutboundStatus,
                std::move(done));
    });
    // The client may be gone by now: only the call is used from here on.
    if (!call->status.ok()) {
        co_return failure(statusText(call->status));
    }
    co_return Result<QList<OutboundDelay>>(delaysFrom(call->response));
}

QCoro::Task<Result<BalancerInfo>> GrpcXrayApiClient::getBalancerInfo(QString tag) {
    if (!_channel) {
        co_return failure(shutDownText);
    }
    auto call =
        std::make_shared<UnaryCall<router::RoutingService::Stub, router::GetBalancerInfoRequest,
                                   router::GetBalancerInfoResponse>>();
    call->stub = router::RoutingService::NewStub(_channel);
    call->receiver = _receiver;
    call->completion = _completion;
    call->request.set_tag(tag.toStdString());
    _track(call->context);
    co_await AnswerAwaiter(call, [](auto& c, auto done) {
        c.start(&router::RoutingService::Stub::PrepareAsyncGetBalancerInfo, std::move(done));
    });
    if (!call->status.ok()) {
        co_return failure(statusText(call->status));
    }
    const auto& balancer = call->response.balancer();
    BalancerInfo info;
    for (const auto& principal : balancer.principle_target().tag()) {
        info.principleTargetTags.append(QString::fromStdString(principal));
    }
    info.overrideTarget = QString::fromStdString(balancer.override().target());
    co_return Result<BalancerInfo>(std::move(info));
}

QCoro::Task<Result<void>> GrpcXrayApiClient::overrideBalancerTarget(QString balancerTag,
                                                                    QString target) {
    if (!_channel) {
        co_return failure(shutDownText);
    }
    auto call = std::make_shared<
        UnaryCall<router::RoutingService::Stub, router::OverrideBalancerTargetRequest,
                  router::OverrideBalancerTargetResponse>>();
    call->stub = router::RoutingService::NewStub(_channel);
    call->receiver = _receiver;
    call->completion = _completion;
    call->request.set_balancer_tag(balancerTag.toStdString());
    call->request.set_target(target.toStdString());
    _track(call->context);
    co_await AnswerAwaiter(call, [](auto& c, auto done) {
        c.start(&router::RoutingService::Stub::PrepareAsyncOverrideBalancerTarget, std::move(done));
    });
    if (!call->status.ok()) {
        co_return failure(statusText(call->status));
    }
    co_return Result<void>{};
}

extern "C" {

Q_DECL_EXPORT XrayApiClient* talvoCreateXrayApiClient(const QString& host, int port) {
    return new GrpcXrayApiClient(host, port);
}

Q_DECL_EXPORT int talvoXrayApiCallsInFlight() {
    return GrpcXrayApiClient::callsInFlight();
}
}
