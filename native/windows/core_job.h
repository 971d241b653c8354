#pragma once

#include <string>

// The job of the cores: one job object per client process, with kill-on-close. The library
// keeps the job's only handle until the client process ends, so Windows ends every recorded
// core with it, however the client ends (a crash or a kill included).
namespace CoreJob {

// Time a core gets to end on its own after StopSingBox asks it to, before it is terminated.
inline constexpr unsigned stopGraceMilliseconds = 500;

// "success", or a text starting with "Error: ".
std::string assign(long long processId);

// Asks every recorded core to end (a console break where the core has a console the library
// can reach), terminates those still running after the grace, and forgets them. Does not wait:
// a thread of the library sees to the grace.
void stopAll();

}  // namespace CoreJob
