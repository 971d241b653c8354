#include "gnome_proxy.h"

#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>

#include <cstring>
#include <memory>
#include <string>

#include "own_proxy.h"

namespace GnomeProxy {
namespace {

constexpr const char* proxySchema = "org.gnome.system.proxy";
constexpr const char* httpSchema = "org.gnome.system.proxy.http";
constexpr const char* httpsSchema = "org.gnome.system.proxy.https";
const std::string loopback(OwnProxy::loopback);

struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using Settings = std::unique_ptr<GSettings, Unref>;

bool schemaInstalled(const char* id) {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source) {
        return false;
    }
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, id, TRUE);
    if (!schema) {
        return false;
    }
    g_settings_schema_unref(schema);
    return true;
}

bool writable(GSettings* settings, const char* key) {
    return g_settings_is_writable(settings, key);
}

std::string text(GSettings* settings, const char* key) {
    gchar* value = g_settings_get_string(settings, key);
    std::string copy = value ? value : "";
    g_free(value);
    return copy;
}

}  // namespace

std::string unavailableReason() {
    for (const char* id : {proxySchema, httpSchema, httpsSchema}) {
        if (!schemaInstalled(id)) {
            return std::string("the GSettings schema ") + id + " is not installed";
        }
    }
    // The memory back end forgets everything when this process ends; no other program sees it.
    std::unique_ptr<GSettingsBackend, Unref> backend(g_settings_backend_get_default());
    const char* kind = backend ? G_OBJECT_TYPE_NAME(backend.get()) : "";
    if (!backend || std::strcmp(kind, "GMemorySettingsBackend") == 0 ||
        std::strcmp(kind, "GNullSettingsBackend") == 0) {
        return "no GSettings store is available";
    }
    return {};
}

std::string set(int port) {
    Settings proxy(g_settings_new(proxySchema));
    Settings http(g_settings_new(httpSchema));
    Settings https(g_settings_new(httpsSchema));
    if (!writable(proxy.get(), "mode") || !writable(http.get(), "host") ||
        !writable(http.get(), "port") || !writable(https.get(), "host") ||
        !writable(https.get(), "port")) {
        return "Error: the system proxy setting is locked";
    }
    for (GSettings* scheme : {http.get(), https.get()}) {
        g_settings_set_string(scheme, "host", loopback.c_str());
        g_settings_set_int(scheme, "port", port);
    }
    // The mode last, so that nobody reads "manual" with the old address.
    g_settings_set_string(proxy.get(), "mode", "manual");
    g_settings_sync();
    return "success";
}

std::string clear() {
    Settings proxy(g_settings_new(proxySchema));
    Settings http(g_settings_new(httpSchema));
    const int httpPort = g_settings_get_int(http.get(), "port");
    const bool ours = text(proxy.get(), "mode") == "manual" &&
                      OwnProxy::isOurs(text(http.get(), "host"), httpPort);
    if (ours) {
        g_settings_set_string(proxy.get(), "mode", "none");
        g_settings_sync();
    }
    return "success";
}

}  // namespace GnomeProxy
