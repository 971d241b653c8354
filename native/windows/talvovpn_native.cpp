// The helper library's exports on Windows.
//
// Texts: AssignToJobObject hands over text allocated here, which the caller gives back through
// FreeString. Every other text stays owned by the library: it is valid until the next call of
// the same export. Texts are UTF-8; every Win32 call gets UTF-16.
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "answer_text.h"
#include "core_job.h"
#include "file_truncation.h"
#include "firewall_rules.h"
#include "library_log.h"
#include "system_proxy.h"
#include "wide_text.h"

#define TALVO_EXPORT extern "C" __declspec(dllexport)

namespace {

// Relative to the working directory, like everything under lib_win\.
constexpr const wchar_t* singBoxLog = L"lib_win\\sing-box.log";
constexpr const wchar_t* runKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const wchar_t* autorunValue = L"Talvo VPN";

// One slot per export that keeps its text; the lock keeps two callers from freeing each
// other's text while it is being replaced.
SRWLOCK slotLock = SRWLOCK_INIT;

const char* keep(std::string& slot, std::string value) {
    AcquireSRWLockExclusive(&slotLock);
    const char* text = AnswerText::kept(slot, std::move(value));
    ReleaseSRWLockExclusive(&slotLock);
    return text;
}

const char* checkRule(FirewallRules::Core core, std::string& slot, const char* name) {
    const std::string result = FirewallRules::check(core);
    if (result != "true" && result != "false") {
        LibraryLog::write(std::string(name) + ": " + result);
    }
    return keep(slot, result);
}

const char* addRule(FirewallRules::Core core, const char* path, std::string& slot,
                    const char* name) {
    const std::string result = FirewallRules::add(core, path);
    // The path goes through UTF-16 and back, so the log shows what Windows was given.
    const std::optional<std::wstring> wide =
        path ? WideText::fromUtf8(path) : std::optional<std::wstring>();
    LibraryLog::write(std::string(name) + " " + (wide ? WideText::toUtf8(*wide) : "(invalid)") +
                      ": " + result);
    return keep(slot, result);
}

const char* deleteRule(FirewallRules::Core core, std::string& slot, const char* name) {
    const std::string result = FirewallRules::remove(core);
    LibraryLog::write(std::string(name) + ": " + result);
    return keep(slot, result);
}

}  // namespace

TALVO_EXPORT const char* SetSystemProxy(std::int32_t* port) {
    static std::string answer;
    const std::optional<long long> value = port ? std::optional<long long>(*port) : std::nullopt;
    const std::string result = SystemProxy::set(value);
    LibraryLog::write(
        (value ? "SetSystemProxy " + std::to_string(*value) : std::string("SetSystemProxy none")) +
        ": " + result);
    return keep(answer, result);
}

TALVO_EXPORT void CleanProxy() {
    LibraryLog::write("CleanProxy: " + SystemProxy::set(std::nullopt));
}

TALVO_EXPORT char* AssignToJobObject(std::int32_t processId) {
    const std::string result = CoreJob::assign(processId);
    LibraryLog::write("AssignToJobObject " + std::to_string(processId) + ": " + result);
    return AnswerText::handedOver(result);
}

TALVO_EXPORT void StopSingBox() {
    LibraryLog::write("StopSingBox");
    CoreJob::stopAll();
}

TALVO_EXPORT const char* CheckFirewallRule() {
    static std::string answer;
    return checkRule(FirewallRules::Core::singBox, answer, "CheckFirewallRule");
}
TALVO_EXPORT const char* CheckXrayFirewallRule() {
    static std::string answer;
    return checkRule(FirewallRules::Core::xray, answer, "CheckXrayFirewallRule");
}
TALVO_EXPORT const char* AddFirewallRule(const char* path) {
    static std::string answer;
    return addRule(FirewallRules::Core::singBox, path, answer, "AddFirewallRule");
}
TALVO_EXPORT const char* AddXrayFirewallRule(const char* path) {
    static std::string answer;
    return addRule(FirewallRules::Core::xray, path, answer, "AddXrayFirewallRule");
}
TALVO_EXPORT const char* DeleteFirewallRule() {
    static std::string answer;
    return deleteRule(FirewallRules::Core::singBox, answer, "DeleteFirewallRule");
}
TALVO_EXPORT const char* DeleteXrayFirewallRule() {
    static std::string answer;
    return deleteRule(FirewallRules::Core::xray, answer, "DeleteXrayFirewallRule");
}

TALVO_EXPORT void DeleteAutorun() {
    const LSTATUS status = RegDeleteKeyValueW(HKEY_CURRENT_USER, runKey, autorunValue);
    if (status == ERROR_SUCCESS) {
        LibraryLog::write("DeleteAutorun: removed");
    } else if (status != ERROR_FILE_NOT_FOUND) {
        LibraryLog::write(WideText::errorText("DeleteAutorun", static_cast<DWORD>(status)));
    }
}

TALVO_EXPORT void TruncateSingLog() {
    if (!FileTruncation::truncateIfPresent(singBoxLog)) {
        LibraryLog::write(WideText::errorText("TruncateSingLog", GetLastError()));
    }
}
TALVO_EXPORT void TruncateDllLog() {
    LibraryLog::truncate();
}

TALVO_EXPORT void FreeString(char* text) {
    AnswerText::release(text);
}
