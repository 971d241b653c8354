#pragma once

#include <string>

// Signals to the programs of the user's desktop session over its D-Bus session bus.
namespace SessionBus {

// Emits the signal with one string argument. Only a bus that exists is used: without one
// (no session, a service run over SSH) nothing happens and no bus is started. Empty when it
// went out, otherwise why not.
std::string emitSignal(const char* path, const char* interface, const char* member,
                       const std::string& argument);

}  // namespace SessionBus
