#pragma once

#include <QString>

// Identity of the program: one place for the names every binary and test shares.
namespace AppInfo {

// The project version of the top-level CMakeLists.txt, its one home.
inline constexpr const char* version = TALVO_VERSION;
inline constexpr const char* windowTitle = "Talvo VPN";
inline constexpr const char* applicationName = "talvovpn";
inline constexpr const char* organizationName = "Talvo";

// Sets the application and organisation names that QStandardPaths builds the
// per-user folders from. Every binary calls it before touching preferences.
void applyApplicationIdentity();

}  // namespace AppInfo
