#pragma once

#include <QString>

// Identity of the program: one place for the names every binary and test shares.
namespace AppInfo {

// The project version of the top-level CMakeLists.txt, its one home.
inline constexpr const char* version = TALVO_VERSION;
inline constexpr const char* windowTitle = "Talvo VPN";
// The AppStream id: the name of the installed desktop file, and the window's app id on Wayland,
// by which the desktop finds that file (its icon and name).
inline constexpr const char* desktopId = TALVO_APP_ID;
inline constexpr const char* applicationName = "talvovpn";
inline constexpr const char* organizationName = "Talvo";

// Sets the application and organisation names that QStandardPaths builds the
// per-user folders from. Every binary calls it before touching preferences.
void applyApplicationIdentity();

}  // namespace AppInfo
