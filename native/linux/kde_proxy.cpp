#include "kde_proxy.h"

#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <sstream>
#include <string_view>

#include "config_home.h"
#include "kde_config_file.h"
#include "own_proxy.h"
#include "session_bus.h"

namespace KdeProxy {
namespace {

constexpr std::string_view group = "Proxy Settings";
constexpr std::string_view typeKey = "ProxyType";
// KDE's values of ProxyType: no proxy, and the proxies given by hand.
constexpr std::string_view noProxy = "0";
constexpr std::string_view manualProxy = "1";
constexpr std::string_view httpKey = "httpProxy";
constexpr std::string_view httpEntries[] = {"httpProxy", "httpsProxy"};
// The local proxy speaks HTTP only: the manual proxy's other entries go empty rather than turn
// on a proxy the user once entered there.
constexpr std::string_view otherEntries[] = {"ftpProxy", "socksProxy"};

// KDE's own dialog writes "http://HOST PORT"; "HOST:PORT", with or without a scheme, is read
// the same way.
bool pointsAtUs(std::string_view entry) {
    if (const size_t scheme = entry.find("://"); scheme != std::string_view::npos) {
        entry.remove_prefix(scheme + 3);
    }
    while (entry.ends_with('/')) {
        entry.remove_suffix(1);
    }
    size_t split = entry.rfind(' ');
    if (split == std::string_view::npos) {
        split = entry.rfind(':');
    }
    if (split == std::string_view::npos) {
        return false;
    }
    std::string_view host = entry.substr(0, split);
    while (host.ends_with(' ')) {
        host.remove_suffix(1);
    }
    const std::string_view digits = entry.substr(split + 1);
    if (digits.empty() || digits.size() > 5 ||
        digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return false;
    }
    return OwnProxy::isOurs(host, std::stoll(std::string(digits)));
}

std::string trimmed(std::string text) {
    const size_t first = text.find_first_not_of(" \t");
    const size_t last = text.find_last_not_of(" \t");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// The system-wide files ($XDG_CONFIG_DIRS) may lock what the user's file says.
bool lockedBySystem() {
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    std::stringstream list(dirs && *dirs ? dirs : "/etc/xdg");
    std::string dir;
    while (std::getline(list, dir, ':')) {
        if (dir.empty() || dir.front() != '/') {
            continue;
        }
        std::string error;
        const std::optional<KdeConfigFile> file = KdeConfigFile::read(dir + "/kioslaverc", error);
        if (file && file->exists()) {
            for (std::string_view key : {typeKey, httpKey}) {
                if (file->isImmutable(group, key)) {
                    return true;
                }
            }
        }
    }
    return false;
}

bool locked(const KdeConfigFile& file) {
    if (file.isImmutable(group, typeKey)) {
        return true;
    }
    for (std::string_view key : httpEntries) {
        if (file.isImmutable(group, key)) {
            return true;
        }
    }
    for (std::string_view key : otherEntries) {
        if (file.isImmutable(group, key)) {
            return true;
        }
    }
    return lockedBySystem();
}

// Running KDE programs keep the settings they read at start until told to read them again,
// which is what KDE's own settings dialog does after a change. Without a session bus there is
// nobody to tell.
void announce() {
    SessionBus::emitSignal("/KIO/Scheduler", "org.kde.KIO.Scheduler", "reparseSlaveConfiguration",
                           {});
}

std::string readError(const std::string& reason) {
    return "Error: the KDE proxy setting cannot be read: " + reason;
}

}  // namespace

std::string settingsPath() {
    return configHome() + "/kioslaverc";
}

bool hasSettingsFile() {
    struct stat info {};
    return stat(settingsPath().c_str(), &info) == 0;
}

std::string set(int port) {
    const std::string path = settingsPath();
    std::string error;
    std::optional<KdeConfigFile> file = KdeConfigFile::read(path, error);
    if (!file) {
        return readError(error);
    }
    if (locked(*file)) {
        return "Error: the system proxy setting is locked";
    }
    const std::string address =
        "http://" + std::string(OwnProxy::loopback) + " " + std::to_string(port);
    for (std::string_view key : httpEntries) {
        file->set(group, key, address);
    }
    for (std::string_view key : otherEntries) {
        file->set(group, key, "");
    }
    // Exceptions reversed would send only the listed hosts through the proxy.
    file->set(group, "ReversedException", "false");
    file->set(group, typeKey, manualProxy);
    if (std::string failed = file->write(path); !failed.empty()) {
        return "Error: the KDE proxy setting cannot be written: " + failed;
    }
    announce();
    return "success";
}

std::string clear() {
    const std::string path = settingsPath();
    std::string error;
    std::optional<KdeConfigFile> file = KdeConfigFile::read(path, error);
    if (!file) {
        return readError(error);
    }
    const bool ours = trimmed(file->value(group, typeKey).value_or("")) == manualProxy &&
                      pointsAtUs(trimmed(file->value(group, httpKey).value_or("")));
    if (!ours) {
        return "success";
    }
    if (locked(*file)) {
        return "Error: the system proxy setting is locked";
    }
    file->set(group, typeKey, noProxy);
    if (std::string failed = file->write(path); !failed.empty()) {
        return "Error: the KDE proxy setting cannot be written: " + failed;
    }
    announce();
    return "success";
}

}  // namespace KdeProxy
