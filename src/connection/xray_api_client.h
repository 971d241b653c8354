#pragma once

#include <qcoro/qcorotask.h>
#include <QList>
#include <QString>
#include <QStringList>

#include "platform/result.h"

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

// The channel to Xray's API inbound and the three calls the client makes on it.
//
// The implementation (gRPC, protobuf and their dependencies) lives in the module
// talvo_xray_api, opened at the first connect (XrayApiModule), so that the window does not
// load it at start. Answers arrive on the thread that created the client. The client may be
// destroyed while calls are still out.
class XrayApiClient {
public:
    virtual ~XrayApiClient() = default;

    [[nodiscard]] virtual QCoro::Task<Result<QList<OutboundDelay>>> getOutboundStatus() = 0;
    [[nodiscard]] virtual QCoro::Task<Result<BalancerInfo>> getBalancerInfo(QString tag) = 0;
    [[nodiscard]] virtual QCoro::Task<Result<void>> overrideBalancerTarget(QString balancerTag,
                                                                           QString target) = 0;

    // Cancels the calls still waiting for an answer (they complete with an error) and drops the
    // channel. Calls made afterwards fail at once.
    virtual void shutdown() = 0;
    virtual bool isShutDown() const = 0;

    // "host:port".
    virtual QString target() const = 0;
};

// The module's exports. The factory opens the channel lazily: nothing is sent until the first
// call. The caller owns the client.
extern "C" {
using CreateXrayApiClientFunction = XrayApiClient* (*)(const QString& host, int port);
// Calls of every client whose answer has not yet been handed back.
using XrayApiCallsInFlightFunction = int (*)();
}
inline constexpr char createXrayApiClientSymbol[] = "talvoCreateXrayApiClient";
inline constexpr char xrayApiCallsInFlightSymbol[] = "talvoXrayApiCallsInFlight";
