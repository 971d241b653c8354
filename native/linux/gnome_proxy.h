#pragma once

#include <string>

// GNOME's proxy settings (org.gnome.system.proxy through GSettings), which most GTK desktops
// and the programs on them read as well.
namespace GnomeProxy {

// Empty while the settings can be written and other programs see them; otherwise why not.
std::string unavailableReason();

// Mode manual, http and https at 127.0.0.1 on `port`: "success" or an error text.
std::string set(int port);

// Mode none, but only while the setting still points at us: a proxy the user set up is left
// alone, so a connection in VPN mode, which never set one, cannot wipe it.
std::string clear();

}  // namespace GnomeProxy
