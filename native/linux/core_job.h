#pragma once

#include <string>

// The "job" of the cores: processes recorded here end when the connection stops and when the
// client process ends, however it ends (SIGKILL included).
//
// A guardian process, forked on the first recording, holds a pidfd of every recorded core.
// It learns of the client's end from two signs that need no cooperation of the dying client:
// its end of a socket pair closes, and a pidfd of the client becomes readable. pidfds make
// every signal reach the recorded process even if its id has been reused by then.
namespace CoreJob {

// Time a core gets between SIGTERM and SIGKILL.
inline constexpr int stopGraceMilliseconds = 500;

// "success", or a text starting with "Error: " (no such process, or it cannot be watched).
std::string assign(int processId);

// Sends SIGTERM to every recorded core now, SIGKILL to those still running after the grace,
// and forgets them. Does not wait: the guardian sees to the grace.
void stopAll();

}  // namespace CoreJob
