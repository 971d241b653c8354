// A stand-in for the native helper library with scripted answers, for tests of its callers.
//
// Script: a JSON object naming exports, each with one answer (a text, or null for a null
// pointer) or a list of answers given in turn, the last one repeated:
//   {"CheckFirewallRule": ["true", "true", "false"], "SetSystemProxy": "Error: denied"}
// Exports the script does not name answer "success". Every call is appended to the calls
// file as one line: the export's name, then its argument if it takes one ("SetSystemProxy
// 13500", "SetSystemProxy null", "AssignToJobObject 4242", "AddFirewallRule /path").
// FreeString writes "FreeString" for a text this library handed out and "FreeString foreign"
// for any other pointer.
//
// Files: TALVO_FAKE_NATIVE_SCRIPT and TALVO_FAKE_NATIVE_CALLS name them; without them they
// are lib_win/fake_native_script.json and lib_win/fake_native_calls.log under the working
// directory. A missing script means every answer is "success".
//
// Built with TALVO_FAKE_NATIVE_PARTIAL, only AssignToJobObject exists (no FreeString), for
// tests of missing exports.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::mutex mutex;
// Texts that stay valid until the next call of the same export.
std::map<std::string, std::string> kept;
std::set<void*> handedOut;

std::string file(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    return value && *value ? value : fallback;
}

std::string callsFile() {
    return file("TALVO_FAKE_NATIVE_CALLS", "lib_win/fake_native_calls.log");
}

// Calls of `name` made before this one, counted in the calls file.
std::size_t earlierCalls(const std::string& name) {
    std::ifstream in(callsFile());
    std::string line;
    std::size_t count = 0;
    while (std::getline(in, line)) {
        if (line == name || line.rfind(name + " ", 0) == 0) {
            ++count;
        }
    }
    return count;
}

void record(const std::string& name, const std::optional<std::string>& argument) {
    std::ofstream out(callsFile(), std::ios::app);
    out << name;
    if (argument) {
        out << ' ' << *argument;
    }
    out << '\n';
}

// The scripted answer of this call; none stands for a null pointer.
std::optional<std::string> answer(const std::string& name,
                                  const std::optional<std::string>& argument) {
    std::lock_guard lock(mutex);
    const std::size_t index = earlierCalls(name);
    record(name, argument);
    std::ifstream in(file("TALVO_FAKE_NATIVE_SCRIPT", "lib_win/fake_native_script.json"));
    if (!in) {
        return "success";
    }
    const auto script = nlohmann::json::parse(in, nullptr, false);
    if (!script.is_object() || !script.contains(name)) {
        return "success";
    }
    nlohmann::json entry = script.at(name);
    if (entry.is_array()) {
        if (entry.empty()) {
            return "success";
        }
        entry = entry.at(std::min(index, entry.size() - 1));
    }
    if (entry.is_null()) {
        return std::nullopt;
    }
    return entry.is_string() ? entry.get<std::string>() : entry.dump();
}

const char* keptText(const std::string& name, const std::optional<std::string>& text) {
    if (!text) {
        return nullptr;
    }
    std::lock_guard lock(mutex);
    return (kept[name] = *text).c_str();
}

[[maybe_unused]] const char* textCall(const char* name,
                                      std::optional<std::string> argument = std::nullopt) {
    return keptText(name, answer(name, argument));
}

[[maybe_unused]] void voidCall(const char* name) {
    answer(name, std::nullopt);
}

}  // namespace

FAKE_EXPORT char* AssignToJobObject(std::int32_t processId) {
    const auto text = answer("AssignToJobObject", std::to_string(processId));
    if (!text) {
        return nullptr;
    }
    char* copy = strdup(text->c_str());
    std::lock_guard lock(mutex);
    handedOut.insert(copy);
    return copy;
}

#ifndef TALVO_FAKE_NATIVE_PARTIAL

FAKE_EXPORT void FreeString(char* text) {
    std::lock_guard lock(mutex);
    const bool ours = handedOut.erase(text) == 1;
    record(ours ? "FreeString" : "FreeString foreign", std::nullopt);
    if (ours) {
        std::free(text);
    }
}

FAKE_EXPORT const char* SetSystemProxy(std::int32_t* port) {
    return textCall("SetSystemProxy", port ? std::to_string(*port) : std::string("null"));
}
FAKE_EXPORT void StopSingBox() {
    voidCall("StopSingBox");
}
FAKE_EXPORT const char* CheckFirewallRule() {
    return textCall("CheckFirewallRule");
}
FAKE_EXPORT const char* CheckXrayFirewallRule() {
    return textCall("CheckXrayFirewallRule");
}
FAKE_EXPORT const char* AddFirewallRule(const char* path) {
    return textCall("AddFirewallRule", std::string(path ? path : "null"));
}
FAKE_EXPORT const char* AddXrayFirewallRule(const char* path) {
    return textCall("AddXrayFirewallRule", std::string(path ? path : "null"));
}
FAKE_EXPORT const char* DeleteFirewallRule() {
    return textCall("DeleteFirewallRule");
}
FAKE_EXPORT const char* DeleteXrayFirewallRule() {
    return textCall("DeleteXrayFirewallRule");
}
FAKE_EXPORT void CleanProxy() {
    voidCall("CleanProxy");
}
FAKE_EXPORT void DeleteAutorun() {
    voidCall("DeleteAutorun");
}
FAKE_EXPORT void TruncateSingLog() {
    voidCall("TruncateSingLog");
}
FAKE_EXPORT void TruncateDllLog() {
    voidCall("TruncateDllLog");
}

#endif
