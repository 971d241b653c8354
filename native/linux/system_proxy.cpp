#include "system_proxy.h"

#include <cstdlib>
#include <sstream>
#include <string>

#include "gnome_proxy.h"
#include "kde_proxy.h"
#include "own_proxy.h"

namespace SystemProxy {
namespace {

std::string currentDesktop() {
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    return desktop ? desktop : "";
}

// XDG_CURRENT_DESKTOP is a colon-separated list ("KDE", "ubuntu:GNOME"); a KDE session also
// says so in KDE_FULL_SESSION.
bool isKdeSession() {
    std::stringstream names(currentDesktop());
    std::string name;
    while (std::getline(names, name, ':')) {
        if (name == "KDE") {
            return true;
        }
    }
    const char* full = std::getenv("KDE_FULL_SESSION");
    return full && std::string(full) == "true";
}

std::string clearEverywhere() {
    std::string result = "success";
    if (GnomeProxy::unavailableReason().empty()) {
        result = GnomeProxy::clear();
    }
    if (KdeProxy::hasSettingsFile()) {
        if (std::string kde = KdeProxy::clear(); kde != "success") {
            result = kde;
        }
    }
    return result;
}

}  // namespace

std::string set(std::optional<int> port) {
    if (!port) {
        return clearEverywhere();
    }
    if (!OwnProxy::isValidPort(*port)) {
        return OwnProxy::invalidPortText(*port);
    }
    const std::string gnomeReason = GnomeProxy::unavailableReason();
    if (isKdeSession()) {
        const std::string kde = KdeProxy::set(*port);
        // GTK programs on Plasma (Firefox among them) read only GNOME's setting, where a
        // settings store keeps one; KDE's answer is the one that counts.
        if (kde == "success" && gnomeReason.empty()) {
            GnomeProxy::set(*port);
        }
        return kde;
    }
    if (gnomeReason.empty()) {
        return GnomeProxy::set(*port);
    }
    // A KDE user outside a session that says so (a terminal over SSH, another desktop).
    if (KdeProxy::hasSettingsFile()) {
        return KdeProxy::set(*port);
    }
    const std::string desktop = currentDesktop();
    return "Error: no supported system proxy setting: tried GNOME (" + gnomeReason +
           ") and KDE Plasma (" +
           (desktop.empty() ? std::string("XDG_CURRENT_DESKTOP is not set")
                            : "the desktop is \"" + desktop + "\"") +
           " and " + KdeProxy::settingsPath() + " does not exist)";
}

}  // namespace SystemProxy
