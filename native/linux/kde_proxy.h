#pragma once

#include <string>

// KDE Plasma's proxy settings (5 and 6): the "Proxy Settings" group of the user's kioslaverc,
// which KDE's programs read and re-read when told to over the session bus.
namespace KdeProxy {

// The user's settings file ($XDG_CONFIG_HOME/kioslaverc).
std::string settingsPath();
bool hasSettingsFile();

// A manual proxy with http and https at 127.0.0.1 on `port`: "success" or an error text.
std::string set(int port);

// No proxy, but only while the setting still points at us; a proxy the user set up stays.
std::string clear();

}  // namespace KdeProxy
