#pragma once

#include <string>
#include <string_view>

// Which system proxy setting is the client's own. Clearing the proxy only ever undoes a setting
// that passes this rule, so a proxy the user configured survives a disconnect, a connection in
// VPN mode (which never set one) and the clean-up at start.
namespace OwnProxy {

inline constexpr std::string_view loopback = "127.0.0.1";
// The client only ever listens on these ports; a loopback proxy outside them is not ours.
inline constexpr int firstPort = 13000;
inline constexpr int lastPort = 14000;

bool isOurs(std::string_view host, long long port);

bool isValidPort(long long port);
// The failure text for a port outside 1..65535.
std::string invalidPortText(long long port);

}  // namespace OwnProxy
