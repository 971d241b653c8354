#include "session_bus.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>

namespace SessionBus {
namespace {

// The bus's address as the session announces it, else the per-user bus of systemd. GIO's own
// lookup would fall back to starting a bus of its own ("autolaunch"), which must not happen
// from a library call.
std::string address() {
    if (const char* announced = std::getenv("DBUS_SESSION_BUS_ADDRESS"); announced && *announced) {
        const std::string text(announced);
        return text.starts_with("autolaunch:") ? std::string() : text;
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || *runtime != '/') {
        return {};
    }
    const std::string socket = std::string(runtime) + "/bus";
    struct stat info {};
    if (stat(socket.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) {
        return {};
    }
    gchar* escaped = g_dbus_address_escape_value(socket.c_str());
    std::string result = std::string("unix:path=") + escaped;
    g_free(escaped);
    return result;
}

struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

std::string failure(GError* error) {
    std::string text = error ? error->message : "unknown error";
    g_clear_error(&error);
    return text;
}

}  // namespace

std::string emitSignal(const char* path, const char* interface, const char* member,
                       const std::string& argument) {
    const std::string bus = address();
    if (bus.empty()) {
        return "no session bus";
    }
    GError* error = nullptr;
    // A connection of its own: the shared one would outlive the call, and the library may be
    // unloaded.
    std::unique_ptr<GDBusConnection, Unref> connection(g_dbus_connection_new_for_address_sync(
        bus.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error));
    if (!connection) {
        return failure(error);
    }
    g_dbus_connection_set_exit_on_close(connection.get(), FALSE);
    const bool sent =
        g_dbus_connection_emit_signal(connection.get(), nullptr, path, interface, member,
                                      g_variant_new("(s)", argument.c_str()), &error) &&
        g_dbus_connection_flush_sync(connection.get(), nullptr, &error);
    std::string result = sent ? std::string() : failure(error);
    g_dbus_connection_close_sync(connection.get(), nullptr, nullptr);
    return result;
}

}  // namespace SessionBus
