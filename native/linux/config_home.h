#pragma once

#include <cstdlib>
#include <string>

// The user's configuration folder: XDG_CONFIG_HOME when it is an absolute path, else
// $HOME/.config.
inline std::string configHome() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
        return xdg;
    }
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.config";
}
