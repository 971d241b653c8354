#pragma once

#include <qcoro/qcorotask.h>
#include <chrono>
#include <optional>

#include "platform/result.h"

// Small helpers of the connection controller, in both modes.

// The loopback ports the cores may listen on, both ends included.
struct PortRange {
    int first = 13000;
    int last = 14000;
};

// A random port of `range` that could be bound on 127.0.0.1 a moment ago (the socket is
// closed again, so another program may still take it). After a bounded number of random
// draws the whole range is tried once in order, so the answer is an error only when no port
// of the range could be bound (or the network module that tries them could not be opened).
Result<int> getRandomPort(PortRange range = {});

// The random draws before the walk through the range.
inline constexpr int maxRandomPortTries = 1001;

// Tells sing-box's clash API on 127.0.0.1:`port` to close every open connection, so they
// reopen through the server now chosen. Nothing happens without a port. Never fails: errors
// and time-outs only reach the console. `limit` bounds the whole request; only tests pass
// another than deleteConnectionsTimeLimit.
inline constexpr std::chrono::milliseconds deleteConnectionsTimeLimit{5000};
QCoro::Task<void> deleteConnections(std::optional<int> port,
                                    std::chrono::milliseconds limit = deleteConnectionsTimeLimit);
