#pragma once

#include <optional>
#include <string>

// The desktop's proxy settings (GNOME's org.gnome.system.proxy through GSettings, which the
// other desktops that honour a system proxy read as well).
namespace SystemProxy {

// With a port: mode manual, http and https at 127.0.0.1 on it; "success" or an error text.
// Without: turns our own setting off (mode none). A proxy the user set up is left alone, so
// a connection in VPN mode, which never set one, cannot wipe it.
std::string set(std::optional<int> port);

}  // namespace SystemProxy
