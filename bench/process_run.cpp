/*
 * Turns the arguments and environment into C arrays, starts the child with posix_spawn and blocks
 * in wait4, which reaps it and reports its resource usage in one call. If the start or the wait
 * fails, the default Outcome goes back, with ok false and zero times.
 */
#include "process_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace ProcessRun {

// posix_spawn rather than QProcess: no event loop, pipe or helper thread of ours in the figure.
Outcome run(const QString& program, const QStringList& args, const QString& stdinPath,
            const QStringList& environment) {
    std::vector<std::string> argStrings{program.toStdString()};
    for (const QString& arg : args) {
        argStrings.push_back(arg.toStdString());
    }
    // The pointers lead into argStrings, which must be complete first and stay unchanged until the
    // spawn: a later push_back could move the strings.
    std::vector<char*> argv;
    for (std::string& arg : argStrings) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    std::vector<std::string> envStrings;
    for (char** entry = environ; *entry; ++entry) {
        envStrings.emplace_back(*entry);
    }
    for (const QString& entry : environment) {
        envStrings.push_back(entry.toStdString());
    }
    std::vector<char*> envp;
    for (std::string& entry : envStrings) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    const std::string input = stdinPath.isEmpty() ? "/dev/null" : stdinPath.toStdString();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Applied in the child only; standard error stays inherited.
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);

    Outcome outcome;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    // No PATH search here, so a bare program name is not looked up there.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return outcome;
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) {
        return outcome;
    }
    outcome.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // 2 s and 500000 us give 2.5.
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    outcome.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    // A child ended by a signal has no exit code; its times are still filled in.
    outcome.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return outcome;
}

}  // namespace ProcessRun
