#pragma once

#include <optional>
#include <string>

// The user's WinINet proxy (the per-user Internet Settings that browsers and most programs
// follow). Changes are announced through InternetSetOption, so running programs see them.
namespace SystemProxy {

// With a port: proxy on, 127.0.0.1:PORT for HTTP and HTTPS, local addresses bypassed;
// "success" or an error text. Without: turns the proxy off, but only while it still points at
// our own loopback proxy; a proxy the user set up is left alone.
std::string set(std::optional<long long> port);

}  // namespace SystemProxy
