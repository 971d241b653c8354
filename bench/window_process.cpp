/*
 * Launches a child with posix_spawn, reads its memory from Linux's /proc by pid, and reduces
 * collected figures to one; nothing is kept between calls, so ending and reaping the child falls
 * to the caller.
 */
#include "window_process.h"

#include <fcntl.h>
#include <spawn.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

extern char** environ;

namespace WindowProcess {

pid_t spawn(const std::vector<std::string>& command, const std::vector<std::string>& env) {
    std::vector<char*> argv;
    for (const std::string& arg : command) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
        envStrings.emplace_back(*e);
    }
    envStrings.insert(envStrings.end(), env.begin(), env.end());
    // Pointers are taken only once envStrings is complete, since a later insertion could move the
    // strings and leave them dangling.
    std::vector<char*> envp;
    for (std::string& e : envStrings) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // No PATH search happens here, so the first entry of `command` must be a path; failure comes
    // back as a nonzero error number.
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : pid;
}

double residentMiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            // The kernel gives kB, and atof skips the padding and stops at the unit: "VmRSS: 51200
            // kB" yields 50.
            return std::atof(line.c_str() + 6) / 1024;
        }
    }
    return 0;
}

double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // 1, 2, 3, 4 gives (2 + 3) / 2 = 2.5.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace WindowProcess
