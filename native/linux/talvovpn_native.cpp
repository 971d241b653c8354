// The helper library's exports on Linux desktops.
//
// Texts: AssignToJobObject hands over text allocated here, which the caller gives back through
// FreeString. Every other text stays owned by the library: it is valid until the next call of
// the same export.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>

#include "answer_text.h"
#include "config_home.h"
#include "core_job.h"
#include "system_proxy.h"

#define TALVO_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Relative to the working directory, like everything under lib_win/.
constexpr const char* ownLog = "lib_win/talvovpn-native.log";
constexpr const char* singBoxLog = "lib_win/sing-box.log";
constexpr const char* autostartEntry = "/autostart/talvovpn.desktop";

std::mutex logMutex;

void log(const std::string& message) {
    std::lock_guard lock(logMutex);
    const int fd = open(ownLog, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return;
    }
    char stamp[32] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof(stamp), "%Y-%m-%d %H:%M:%S ", &local);
    const std::string line = stamp + message + "\n";
    [[maybe_unused]] const ssize_t written = write(fd, line.data(), line.size());
    close(fd);
}

// Only a regular file of ours is emptied: a link standing there (O_NOFOLLOW) or a device or
// pipe (O_NONBLOCK keeps a pipe from blocking the open) is left alone, so whatever it points at
// keeps its contents.
void truncateIfPresent(const char* path) {
    const int fd = open(path, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        [[maybe_unused]] const int truncated = ftruncate(fd, 0);
    }
    close(fd);
}

}  // namespace

TALVO_EXPORT const char* SetSystemProxy(std::int32_t* port) {
    static thread_local std::string answer;
    const std::string result = SystemProxy::set(port ? std::optional<int>(*port) : std::nullopt);
    log((port ? "SetSystemProxy " + std::to_string(*port) : std::string("SetSystemProxy none")) +
        ": " + result);
    return AnswerText::kept(answer, result);
}

TALVO_EXPORT void CleanProxy() {
    log("CleanProxy: " + SystemProxy::set(std::nullopt));
}

TALVO_EXPORT char* AssignToJobObject(std::int32_t processId) {
    const std::string result = CoreJob::assign(processId);
    log("AssignToJobObject " + std::to_string(processId) + ": " + result);
    return AnswerText::handedOver(result);
}

TALVO_EXPORT void StopSingBox() {
    log("StopSingBox");
    CoreJob::stopAll();
}

// Linux desktops keep no per-program firewall rules: there is never a rule to find or remove,
// and adding one has nothing to do.
TALVO_EXPORT const char* CheckFirewallRule() {
    return "false";
}
TALVO_EXPORT const char* CheckXrayFirewallRule() {
    return "false";
}
TALVO_EXPORT const char* AddFirewallRule(const char*) {
    return "success";
}
TALVO_EXPORT const char* AddXrayFirewallRule(const char*) {
    return "success";
}
TALVO_EXPORT const char* DeleteFirewallRule() {
    return "success";
}
TALVO_EXPORT const char* DeleteXrayFirewallRule() {
    return "success";
}

TALVO_EXPORT void DeleteAutorun() {
    const std::string entry = configHome() + autostartEntry;
    if (unlink(entry.c_str()) == 0) {
        log("DeleteAutorun: removed " + entry);
    }
}

TALVO_EXPORT void TruncateSingLog() {
    truncateIfPresent(singBoxLog);
}
TALVO_EXPORT void TruncateDllLog() {
    truncateIfPresent(ownLog);
}

TALVO_EXPORT void FreeString(char* text) {
    AnswerText::release(text);
}
