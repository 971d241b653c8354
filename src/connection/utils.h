#pragma once

#include <qcoro/qcorotask.h>
#include <QList>
#include <chrono>
#include <optional>

#include "platform/result.h"

class QObject;

// Small helpers of the connection controller, in both modes.

// The loopback ports the cores may listen on, both ends included.
struct PortRange {
    int first = 13000;
    int last = 14000;
};

// A random port of `range`, none of `taken`, that could be bound on 127.0.0.1 a moment ago (the
// socket is closed again, so another program may still take it). After randomPortTries random
// draws (a draw of a taken port counts) the range is walked once in order, so the answer is an
// error only when no other port of the range could be bound, or when the network module that
// tries them cannot be opened. A crowded range costs about one probe per port: the event loop
// turns every portProbesPerTurn probes, so a quit or a stop signal is not held up meanwhile.
// When `owner` goes away during such a turn the search ends with an error.
[[nodiscard]] QCoro::Task<Result<int>> getRandomPort(QObject* owner, PortRange range = {},
                                                     QList<int> taken = {});

inline constexpr int randomPortTries = 64;
inline constexpr int portProbesPerTurn = 16;

// Tells sing-box's clash API on 127.0.0.1:`port` to close every open connection, so they
// reopen through the server now chosen. Nothing happens without a port. Never fails: errors
// and time-outs only reach the console. `limit` bounds the whole request; only tests pass
// another than deleteConnectionsTimeLimit.
inline constexpr std::chrono::milliseconds deleteConnectionsTimeLimit{5000};
QCoro::Task<void> deleteConnections(std::optional<int> port,
                                    std::chrono::milliseconds limit = deleteConnectionsTimeLimit);
