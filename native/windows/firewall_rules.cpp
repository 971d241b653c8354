/*
 * Looks up, adds and removes one named inbound firewall rule per core through COM. Each operation
 * passes a lambda to withRules, which sets up COM, opens the rule collection and returns either
 * the lambda's text or the text of the step that failed. Nothing is kept between calls, so the
 * rule's name is the only link between adding a rule and later finding or removing it. Interface
 * pointers and strings sit in small owners that free them on every return path.
 */
#include "firewall_rules.h"

#include <windows.h>
// The GUIDs of the firewall classes are defined here rather than taken from a static library.
#include <initguid.h>
#include <netfw.h>
#include <oleauto.h>

#include "wide_text.h"

namespace FirewallRules {
namespace {

// Windows' own limit for a path handed to its programs.
constexpr size_t longestPath = 32767;

// The lookup key for check and remove as well as the name add writes. Changing a text here makes
// rules already added under the old one unreachable for both.
const wchar_t* ruleName(Core core) {
    return core == Core::singBox ? L"Talvo VPN sing-box" : L"Talvo VPN Xray";
}

// COM for the length of one export; a caller that already set COM up keeps its own model.
class ComScope {
public:
    ComScope() : _result(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    // Every successful CoInitializeEx needs its own CoUninitialize, including S_FALSE, which says
    // the thread had COM already. RPC_E_CHANGED_MODE is a failure code and added no reference, so
    // nothing is undone for it.
    ~ComScope() {
        if (SUCCEEDED(_result)) {
            CoUninitialize();
        }
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    // RPC_E_CHANGED_MODE means the thread already runs COM under another threading model, so COM
    // calls still work there.
    bool usable() const { return SUCCEEDED(_result) || _result == RPC_E_CHANGED_MODE; }
    HRESULT result() const { return _result; }

private:
    HRESULT _result;
};

// Owns one COM reference and releases it at scope end. It can't be copied, as two owners would
// release the same reference twice.
template <typename Interface>
class Held {
public:
    Held() = default;
    ~Held() {
        if (_pointer) {
            _pointer->Release();
        }
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    // For calls that return an interface through a pointer. Use it only while the holder is empty:
    // it hands out the raw slot without releasing what is in it.
    Interface** out() { return &_pointer; }
    Interface* operator->() const { return _pointer; }
    Interface* get() const { return _pointer; }

private:
    Interface* _pointer = nullptr;
};

// Owns a BSTR, the string type these COM calls take. SysAllocString yields null when memory runs
// out, which valid() reports, and SysFreeString accepts null.
class Text {
public:
    explicit Text(const wchar_t* value) : _value(SysAllocString(value)) {}
    ~Text() { SysFreeString(_value); }
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    BSTR get() const { return _value; }
    bool valid() const { return _value != nullptr; }

private:
    BSTR _value;
};

// The rule collection, or the error text in `error`.
bool openRules(Held<INetFwRules>& rules, std::string& error) {
    Held<INetFwPolicy2> policy;
    HRESULT result =
        CoCreateInstance(CLSID_NetFwPolicy2, nullptr, CLSCTX_INPROC_SERVER, __uuidof(INetFwPolicy2),
                         reinterpret_cast<void**>(policy.out()));
    if (FAILED(result) || !policy.get()) {
        error = WideText::errorText("the Windows Firewall cannot be reached", result);
        return false;
    }
    // The collection holds its own reference, so it stays usable after `policy` is released on
    // return.
    result = policy->get_Rules(rules.out());
    if (FAILED(result) || !rules.get()) {
        error = WideText::errorText("cannot read the firewall rules", result);
        return false;
    }
    return true;
}

// A missing rule arrives as a Win32 error wrapped in an HRESULT. Callers treat it as an ordinary
// answer rather than a failure.
bool isNotFound(HRESULT result) {
    return result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ||
           result == HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
}

// Starts COM, opens the firewall's rule collection and hands it to `use`; a failure on the way
// is the answer instead.
template <typename Use>
std::string withRules(Use use) {
    // Must stay declared before `rules`: locals are destroyed in reverse order, so the collection
    // is released while COM is still running.
    ComScope com;
    if (!com.usable()) {
        return WideText::errorText("cannot start COM", com.result());
    }
    Held<INetFwRules> rules;
    std::string error;
    if (!openRules(rules, error)) {
        return error;
    }
    return use(rules);
}

}  // namespace

std::string check(Core core) {
    return withRules([core](Held<INetFwRules>& rules) -> std::string {
        Text name(ruleName(core));
        Held<INetFwRule> rule;
        const HRESULT result = rules->Item(name.get(), rule.out());
        if (SUCCEEDED(result) && rule.get()) {
            return "true";
        }
        // Only a definite "not found" becomes "false"; any other failure returns its error text,
        // so a caller can't mistake it for a missing rule.
        if (isNotFound(result)) {
            return "false";
        }
        return WideText::errorText("cannot look up the firewall rule", result);
    });
}

std::string add(Core core, const char* utf8Path) {
    if (!utf8Path || !*utf8Path) {
        return "Error: no program path for the firewall rule";
    }
    const std::optional<std::wstring> path = WideText::fromUtf8(utf8Path);
    if (!path) {
        return "Error: the program path is not valid UTF-8";
    }
    // Counted in UTF-16 units after conversion, not in UTF-8 bytes: a path of 32767 units passes
    // and one of 32768 is refused.
    if (path->size() > longestPath) {
        return "Error: the program path is too long";
    }
    return withRules([core, &path](Held<INetFwRules>& rules) -> std::string {
        Held<INetFwRule> rule;
        HRESULT result =
            CoCreateInstance(CLSID_NetFwRule, nullptr, CLSCTX_INPROC_SERVER, __uuidof(INetFwRule),
                             reinterpret_cast<void**>(rule.out()));
        if (FAILED(result) || !rule.get()) {
            return WideText::errorText("cannot create a firewall rule", result);
        }
        Text name(ruleName(core));
        Text program(path->c_str());
        Text group(L"Talvo VPN");
        if (!name.valid() || !program.valid() || !group.valid()) {
            return "Error: out of memory for the firewall rule";
        }
        // The initializers run in order and all of them run, even after one fails; the loop below
        // then reports the first failure. The rule is still a detached object here, so returning
        // early leaves the firewall unchanged.
        const HRESULT steps[] = {
            rule->put_Name(name.get()),
            rule->put_ApplicationName(program.get()),
            rule->put_Grouping(group.get()),
            rule->put_Direction(NET_FW_RULE_DIR_IN),
            rule->put_Action(NET_FW_ACTION_ALLOW),
            rule->put_Profiles(NET_FW_PROFILE2_ALL),
            rule->put_Enabled(VARIANT_TRUE),
        };
        for (const HRESULT step : steps) {
            if (FAILED(step)) {
                return WideText::errorText("cannot describe the firewall rule", step);
            }
        }
        // Only this call makes the rule part of the firewall's collection.
        result = rules->Add(rule.get());
        if (FAILED(result)) {
            return WideText::errorText("cannot add the firewall rule", result);
        }
        return "success";
    });
}

std::string remove(Core core) {
    return withRules([core](Held<INetFwRules>& rules) -> std::string {
        Text name(ruleName(core));
        const HRESULT result = rules->Remove(name.get());
        // A rule that is already gone counts as removed, so repeating the call still gives
        // "success".
        if (FAILED(result) && !isNotFound(result)) {
            return WideText::errorText("cannot remove the firewall rule", result);
        }
        return "success";
    });
}

}  // namespace FirewallRules
