/*
 * Points the current user's WinINet proxy at a loopback port, or turns it off again. Turning it on
 * stores the setting through WinINet and then as plain registry values, and announces it only once
 * both have worked. Turning it off first reads the registry values back and changes nothing unless
 * the proxy is on and its whole server list is recognised. No state is kept between calls: the
 * registry is the only record, so the server text written must stay in a form the parser here
 * accepts.
 */
#include "system_proxy.h"

#include <windows.h>
#include <wininet.h>

#include <string_view>

#include "own_proxy.h"
#include "wide_text.h"

namespace SystemProxy {
namespace {

constexpr const wchar_t* settingsKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
constexpr const wchar_t* enableValue = L"ProxyEnable";
constexpr const wchar_t* serverValue = L"ProxyServer";
constexpr const wchar_t* bypassValue = L"ProxyOverride";
// Local and private addresses never go through the proxy.
constexpr const wchar_t* bypassList =
    L"localhost;127.*;10.*;172.16.*;172.17.*;172.18.*;172.19.*;172.20.*;172.21.*;172.22.*;"
    L"172.23.*;172.24.*;172.25.*;172.26.*;172.27.*;172.28.*;172.29.*;172.30.*;172.31.*;"
    L"192.168.*;<local>";

class Key {
public:
    ~Key() {
        if (_handle) {
            RegCloseKey(_handle);
        }
    }
    // Creates the key if it is missing, so a profile without it is no error. Call it once per
    // object: a second call would overwrite the handle without closing the first.
    LSTATUS open() {
        return RegCreateKeyExW(HKEY_CURRENT_USER, settingsKey, 0, nullptr, 0,
                               KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &_handle, nullptr);
    }
    HKEY get() const { return _handle; }

private:
    HKEY _handle = nullptr;
};

// The registry wants the size in bytes with the terminator included: 15 characters are stored as
// (15 + 1) * 2 = 32 bytes.
LSTATUS setText(HKEY key, const wchar_t* name, const std::wstring& value) {
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

LSTATUS setNumber(HKEY key, const wchar_t* name, DWORD value) {
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                          sizeof(value));
}

// A value that is missing, unreadable or not a DWORD reads as 0, which `set` takes as "proxy off".
DWORD readNumber(HKEY key, const wchar_t* name) {
    DWORD value = 0;
    DWORD size = sizeof(value);
    return RegGetValueW(key, nullptr, name, RRF_RT_REG_DWORD, nullptr, &value, &size) ==
                   ERROR_SUCCESS
               ? value
               : 0;
}

// Asks for the size in bytes first, then reads into a buffer of that size. A missing value,
// another type or a failed second read, such as when the text grew in between, all give an empty
// text.
std::wstring readText(HKEY key, const wchar_t* name) {
    DWORD size = 0;
    if (RegGetValueW(key, nullptr, name, RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS ||
        size < sizeof(wchar_t)) {
        return {};
    }
    std::wstring value(size / sizeof(wchar_t), L'\0');
    if (RegGetValueW(key, nullptr, name, RRF_RT_REG_SZ, nullptr, value.data(), &size) !=
        ERROR_SUCCESS) {
        return {};
    }
    // The size counted the terminator, so the text is cut at the first null; otherwise the null
    // would end up in the parsed list.
    value.resize(wcsnlen(value.c_str(), value.size()));
    return value;
}

// "127.0.0.1:13500" or "http=127.0.0.1:13500;https=127.0.0.1:13500": ours when every entry is.
bool serverListIsOurs(const std::string& list) {
    bool any = false;
    size_t start = 0;
    // `start` may equal the size, which gives one last empty entry that is skipped. After that
    // entry `start` is size + 1 and the loop ends.
    while (start <= list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string::npos) {
            end = list.size();
        }
        std::string_view entry(list.data() + start, end - start);
        start = end + 1;
        while (!entry.empty() && entry.front() == ' ') {
            entry.remove_prefix(1);
        }
        while (!entry.empty() && entry.back() == ' ') {
            entry.remove_suffix(1);
        }
        if (entry.empty()) {
            continue;
        }
        if (const size_t equals = entry.find('='); equals != std::string_view::npos) {
            entry.remove_prefix(equals + 1);
        }
        if (entry.substr(0, 7) == "http://") {
            entry.remove_prefix(7);
        }
        const size_t colon = entry.rfind(':');
        if (colon == std::string_view::npos || colon + 1 == entry.size() ||
            entry.size() - colon > 6) {
            return false;
        }
        long long port = 0;
        for (const char c : entry.substr(colon + 1)) {
            if (c < '0' || c > '9') {
                return false;
            }
            port = port * 10 + (c - '0');
        }
        // One foreign entry decides the whole list, so a proxy that is only partly ours is left
        // alone.
        if (!OwnProxy::isOurs(entry.substr(0, colon), port)) {
            return false;
        }
        any = true;
    }
    // Still false for an empty list or one of bare separators, which therefore doesn't count as
    // ours.
    return any;
}

// Hands the setting to WinINet, which stores it for the default connection (the form newer
// Windows reads) and tells running programs.
std::string applyToWinInet(bool enable, const std::wstring& server) {
    INTERNET_PER_CONN_OPTIONW options[3] = {};
    options[0].dwOption = INTERNET_PER_CONN_FLAGS;
    options[0].Value.dwValue = enable ? PROXY_TYPE_DIRECT | PROXY_TYPE_PROXY : PROXY_TYPE_DIRECT;
    options[1].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
    // The option structure has only non-const string pointers, shared by queries and changes;
    // setting an option reads through them.
    options[1].Value.pszValue = const_cast<wchar_t*>(server.c_str());
    options[2].dwOption = INTERNET_PER_CONN_PROXY_BYPASS;
    options[2].Value.pszValue = const_cast<wchar_t*>(bypassList);
    INTERNET_PER_CONN_OPTION_LISTW list = {};
    list.dwSize = sizeof(list);
    list.pszConnection = nullptr;  // the LAN settings
    // When turning off, only the flags are passed, so the server and bypass entries filled in
    // above are not part of the request.
    list.dwOptionCount = enable ? 3 : 1;
    list.pOptions = options;
    if (!InternetSetOptionW(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, sizeof(list))) {
        return WideText::errorText("cannot apply the system proxy", GetLastError());
    }
    return {};
}

// The first call tells WinINet that the settings changed, the second makes it read them again from
// the registry.
void announce() {
    InternetSetOptionW(nullptr, INTERNET_OPTION_SETTINGS_CHANGED, nullptr, 0);
    InternetSetOptionW(nullptr, INTERNET_OPTION_REFRESH, nullptr, 0);
}

}  // namespace

std::string set(std::optional<long long> port) {
    if (port && !OwnProxy::isValidPort(*port)) {
        return OwnProxy::invalidPortText(*port);
    }
    Key key;
    if (const LSTATUS status = key.open(); status != ERROR_SUCCESS) {
        return WideText::errorText("cannot open the Internet settings", static_cast<DWORD>(status));
    }
    if (!port) {
        // Both must hold before anything is touched: the proxy is on, and every entry in its list
        // is ours. Otherwise there is nothing of ours to undo, and that counts as success.
        const bool ours = readNumber(key.get(), enableValue) == 1 &&
                          serverListIsOurs(WideText::toUtf8(readText(key.get(), serverValue)));
        if (!ours) {
            return "success";
        }
        if (std::string error = applyToWinInet(false, {}); !error.empty()) {
            return error;
        }
        // Written separately from the WinINet call so that the plain value, which the check above
        // reads, also says off.
        if (const LSTATUS status = setNumber(key.get(), enableValue, 0); status != ERROR_SUCCESS) {
            return WideText::errorText("cannot turn the system proxy off",
                                       static_cast<DWORD>(status));
        }
        announce();
        return "success";
    }

    const std::wstring address = L"127.0.0.1:" + std::to_wstring(*port);
    const std::wstring server = L"http=" + address + L";https=" + address;
    if (std::string error = applyToWinInet(true, server); !error.empty()) {
        return error;
    }
    // The same values in the per-user settings that older programs read; on/off last, so that
    // nobody reads "on" with the old address.
    LSTATUS status = setText(key.get(), serverValue, server);
    if (status == ERROR_SUCCESS) {
        status = setText(key.get(), bypassValue, bypassList);
    }
    if (status == ERROR_SUCCESS) {
        status = setNumber(key.get(), enableValue, 1);
    }
    if (status != ERROR_SUCCESS) {
        return WideText::errorText("cannot write the system proxy", static_cast<DWORD>(status));
    }
    announce();
    return "success";
}

}  // namespace SystemProxy
