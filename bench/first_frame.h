#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

// How the window benchmarks see a program start on their X server: its top-level window
// mapped, then drawn into (the first X Damage report on it). Every top-level window is watched
// for damage from its creation on, so a first frame drawn right after the map is not missed.
namespace FirstFrame {

using Clock = std::chrono::steady_clock;

struct Start {
    pid_t pid = -1;  // -1 when the program did not start
    Clock::time_point started;
    Window window = 0;  // 0 when no window was drawn within 30 s
    Clock::time_point mapped;
    Clock::time_point drawn;
};

// Readies `display` for start(): whether the server has the Damage extension. Damage objects
// outlive the windows they watch (the programs are killed), so X errors are ignored from now on.
bool watchDamage(Display* display);

// Starts `command` with this process's environment plus `env` and waits for its first frame.
Start start(Display* display, const std::vector<std::string>& command,
            const std::vector<std::string>& env);

double msBetween(Clock::time_point from, Clock::time_point to);

}  // namespace FirstFrame
