#include "core_job.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace CoreJob {
namespace {

constexpr char recordCore = 'A';
constexpr char stopCores = 'S';
constexpr int maxCores = 128;

int pidfdOpen(pid_t pid) {
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}
int pidfdSignal(int pidfd, int sig) {
    return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0));
}
bool hasEnded(int pidfd) {
    pollfd p{pidfd, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
}

// ---- The guardian. It is a fork of a multi-threaded process, so from its start on it may
// only make async-signal-safe calls: no allocation, no locks, no stdio. ----

struct Core {
    int pidfd;
    long long killAtMs;  // 0 while the core runs; otherwise when SIGKILL follows the SIGTERM
};
Core cores[maxCores];
int coreCount = 0;

long long nowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void forget(int i) {
    close(cores[i].pidfd);
    cores[i] = cores[--coreCount];
}

void terminateAll() {
    const long long killAt = nowMs() + stopGraceMilliseconds;
    for (int i = 0; i < coreCount; ++i) {
        if (cores[i].killAtMs == 0) {
            pidfdSignal(cores[i].pidfd, SIGTERM);
            cores[i].killAtMs = killAt;
        }
    }
}

// Drops the cores that have ended, kills those whose grace is over; answers the time until
// the next grace ends (-1: none pending).
int settle() {
    const long long now = nowMs();
    long long wait = -1;
    for (int i = 0; i < coreCount;) {
        Core& core = cores[i];
        if (hasEnded(core.pidfd)) {
            forget(i);
            continue;
        }
        if (core.killAtMs != 0) {
            if (now >= core.killAtMs) {
                pidfdSignal(core.pidfd, SIGKILL);
                forget(i);
                continue;
            }
            const long long left = core.killAtMs - now;
            wait = wait < 0 || left < wait ? left : wait;
        }
        ++i;
    }
    return static_cast<int>(wait);
}

// Reads one message; false once the client's end is closed.
bool receive(int socket, int flags) {
    char op = 0;
    iovec iov{&op, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof(control);
    const ssize_t n = recvmsg(socket, &msg, flags);
    if (n < 0) {
        return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK;
    }
    if (n == 0) {
        return false;
    }
    int pidfd = -1;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
            std::memcpy(&pidfd, CMSG_DATA(c), sizeof(int));
        }
    }
    if (op == recordCore && pidfd >= 0) {
        if (coreCount < maxCores) {
            cores[coreCount++] = Core{pidfd, 0};
        } else {
            close(pidfd);
        }
    } else if (op == stopCores) {
        terminateAll();
    } else if (pidfd >= 0) {
        close(pidfd);
    }
    return true;
}

void closeRange(int first, int last) {
    if (first <= last) {
        syscall(SYS_close_range, static_cast<unsigned>(first), static_cast<unsigned>(last), 0u);
    }
}

[[noreturn]] void guard(int socket, int clientPidfd) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    // Keyboard and hang-up signals aimed at the client's terminal must not end the guardian
    // before it has ended the cores; its own process group keeps most of them away anyway.
    for (int sig : {SIGINT, SIGHUP, SIGQUIT, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU}) {
        sigaction(sig, &ignore, nullptr);
    }
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    for (int sig : {SIGTERM, SIGCHLD, SIGUSR1, SIGUSR2, SIGALRM}) {
        sigaction(sig, &byDefault, nullptr);
    }
    setpgid(0, 0);
    prctl(PR_SET_NAME, "talvovpn-guard", 0, 0, 0);

    // Holding the client's other descriptors (pipes of the cores, sockets) would keep them
    // open after the client ends.
    const int low = socket < clientPidfd ? socket : clientPidfd;
    const int high = socket < clientPidfd ? clientPidfd : socket;
    closeRange(3, low - 1);
    closeRange(low + 1, high - 1);
    closeRange(high + 1, ~0u >> 1);
    const int devNull = open("/dev/null", O_RDWR);
    if (devNull >= 0) {
        dup2(devNull, 0);
        dup2(devNull, 1);
        dup2(devNull, 2);
        if (devNull > 2) {
            close(devNull);
        }
    }

    bool clientAlive = true;
    while (clientAlive || coreCount > 0) {
        const int wait = settle();
        if (!clientAlive && coreCount == 0) {
            break;
        }
        pollfd fds[2 + maxCores];
        int n = 0;
        if (clientAlive) {
            fds[n++] = pollfd{socket, POLLIN, 0};
            fds[n++] = pollfd{clientPidfd, POLLIN, 0};
        }
        for (int i = 0; i < coreCount; ++i) {
            fds[n++] = pollfd{cores[i].pidfd, POLLIN, 0};
        }
        if (poll(fds, static_cast<nfds_t>(n), wait) <= 0 || !clientAlive) {
            continue;
        }
        if (fds[0].revents != 0) {
            clientAlive = receive(socket, 0);
        }
        if (clientAlive && fds[1].revents != 0) {
            // The client is gone; what it sent before it went still counts.
            for (;;) {
                pollfd pending{socket, POLLIN, 0};
                if (poll(&pending, 1, 0) <= 0 || (pending.revents & POLLIN) == 0 ||
                    !receive(socket, MSG_DONTWAIT)) {
                    break;
                }
            }
            clientAlive = false;
        }
        if (!clientAlive) {
            terminateAll();
        }
    }
    _exit(0);
}

// ---- The client's side. ----

std::mutex mutex;
int guardianSocket = -1;
pid_t guardianPid = -1;

std::string errorText(const char* what, int error) {
    return std::string("Error: ") + what + ": " + std::strerror(error);
}

// Starts the guardian unless one is listening; empty on success, else the error text.
std::string ensureGuardian() {
    if (guardianSocket >= 0) {
        return {};
    }
    int ends[2];
    // Close-on-exec: a core started later must not hold the client's end, or the guardian
    // would not see the client end while that core runs.
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        return errorText("cannot create the job channel", errno);
    }
    const int client = pidfdOpen(getpid());
    if (client < 0) {
        const int error = errno;
        close(ends[0]);
        close(ends[1]);
        return errorText("cannot watch the client process", error);
    }
    const pid_t child = fork();
    if (child < 0) {
        const int error = errno;
        close(ends[0]);
        close(ends[1]);
        close(client);
        return errorText("cannot start the job guardian", error);
    }
    if (child == 0) {
        close(ends[0]);
        guard(ends[1], client);
    }
    close(ends[1]);
    close(client);
    guardianSocket = ends[0];
    guardianPid = child;
    return {};
}

void dropGuardian() {
    if (guardianSocket >= 0) {
        close(guardianSocket);
        guardianSocket = -1;
    }
    if (guardianPid > 0) {
        waitpid(guardianPid, nullptr, WNOHANG);
        guardianPid = -1;
    }
}

bool send(char op, int pidfd) {
    iovec iov{&op, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    if (pidfd >= 0) {
        msg.msg_control = control;
        msg.msg_controllen = sizeof(control);
        cmsghdr* c = CMSG_FIRSTHDR(&msg);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(c), &pidfd, sizeof(int));
    }
    return sendmsg(guardianSocket, &msg, MSG_NOSIGNAL) == 1;
}

}  // namespace

std::string assign(int processId) {
    if (processId <= 0) {
        return "Error: invalid process id " + std::to_string(processId);
    }
    const int pidfd = pidfdOpen(processId);
    if (pidfd < 0) {
        return errno == ESRCH ? "Error: no process with id " + std::to_string(processId)
                              : errorText("cannot watch the process", errno);
    }
    if (hasEnded(pidfd)) {
        close(pidfd);
        return "Error: the process with id " + std::to_string(processId) + " has already ended";
    }
    std::lock_guard lock(mutex);
    std::string result = "success";
    // A guardian that died since the last call is replaced once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (std::string error = ensureGuardian(); !error.empty()) {
            result = error;
            break;
        }
        if (send(recordCore, pidfd)) {
            result = "success";
            break;
        }
        result = errorText("cannot reach the job guardian", errno);
        dropGuardian();
    }
    close(pidfd);
    return result;
}

void stopAll() {
    std::lock_guard lock(mutex);
    if (guardianSocket >= 0 && !send(stopCores, -1)) {
        dropGuardian();
    }
}

}  // namespace CoreJob
