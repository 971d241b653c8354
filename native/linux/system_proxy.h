#pragma once

#include <optional>
#include <string>

// The desktop's system proxy: KDE Plasma's settings on a KDE desktop (and GNOME's beside them
// for the GTK programs there, when a settings store keeps them), GNOME's (which most other
// desktops read as well) elsewhere.
namespace SystemProxy {

// With a port: a manual proxy, http and https at 127.0.0.1 on it; "success" or an error text
// that names the settings tried. Without: turns our own setting off wherever it is left (the
// desktop may have changed since it was set). A proxy the user set up is left alone, so a
// connection in VPN mode, which never set one, cannot wipe it.
std::string set(std::optional<int> port);

}  // namespace SystemProxy
