// Drives the real helper library through Dll from its own process, for the tests that need
// a client they can kill or a fresh GSettings back end. Runs its arguments as commands, in
// order, and prints one line per command:
//   spawn / spawn-stubborn   start `sleep` (the stubborn one ignores SIGTERM): "pid N"
//   assign                   AssignToJobObject with the last spawned pid: "assign TEXT"
//   assign-pid N             the same with any pid
//   stop                     StopSingBox: "stop"
//   reap                     waits (up to 10 s) for each spawned child: "ended signal N" ...
//   set-proxy N / clear-proxy / clean-proxy   "set TEXT" / "clear TEXT" / "clean"
//   user-proxy HOST PORT     sets a manual proxy directly, as a user would: "user"
//   read-proxy               "mode=M http=HOST:PORT https=HOST:PORT"
//   watch-kio                listens on the session bus for KDE's "re-read your settings"
//                            signal: "watching"
//   await-kio SECONDS        waits that long at most for it: "kio ARGUMENT" or "kio none"
//   wait                     blocks until standard input closes
#include <gio/gio.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/dll.h"

namespace {

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// The stubborn child ignores SIGTERM from the moment it exists (the disposition is inherited
// through fork and kept across exec), so a stop cannot reach it before it is ready.
pid_t spawn(bool stubborn) {
    if (stubborn) {
        signal(SIGTERM, SIG_IGN);
    }
    const pid_t pid = fork();
    if (pid == 0) {
        execlp("sleep", "sleep", "1000", static_cast<char*>(nullptr));
        _exit(127);
    }
    signal(SIGTERM, SIG_DFL);
    return pid;
}

std::string reap(pid_t pid) {
    for (int i = 0; i < 200; ++i) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return WIFSIGNALED(status) ? "ended signal " + std::to_string(WTERMSIG(status))
                                       : "ended exit " + std::to_string(WEXITSTATUS(status));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "running";
}

std::string text(GSettings* s, const char* key) {
    gchar* v = g_settings_get_string(s, key);
    std::string out = v;
    g_free(v);
    return out;
}

std::vector<std::string> kioSignals;

void onKioSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                 GVariant* parameters, gpointer) {
    const gchar* argument = "";
    if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(s)"))) {
        g_variant_get(parameters, "(&s)", &argument);
    }
    kioSignals.push_back(std::string("\"") + argument + "\"");
}

// A connection of the probe's own, so the signal comes through the bus, not from within.
GDBusConnection* watchKio() {
    GError* error = nullptr;
    const char* announced = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string address = announced
                                    ? std::string(announced)
                                    : "unix:path=" + std::string(runtime ? runtime : "") + "/bus";
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!bus) {
        say(std::string("no bus: ") + error->message);
        g_clear_error(&error);
        return nullptr;
    }
    g_dbus_connection_signal_subscribe(bus, nullptr, "org.kde.KIO.Scheduler",
                                       "reparseSlaveConfiguration", "/KIO/Scheduler", nullptr,
                                       G_DBUS_SIGNAL_FLAGS_NONE, onKioSignal, nullptr, nullptr);
    // A round trip after the match rule: the bus has it before anything else happens.
    GVariant* id = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                               "org.freedesktop.DBus", "GetId", nullptr, nullptr,
                                               G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (id) {
        g_variant_unref(id);
    }
    return bus;
}

std::string awaitKio(int seconds) {
    for (int i = 0; i < seconds * 100 && kioSignals.empty(); ++i) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        if (kioSignals.empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    if (kioSignals.empty()) {
        return "kio none";
    }
    std::string line = "kio " + kioSignals.front();
    kioSignals.erase(kioSignals.begin());
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    Dll dll;
    std::vector<pid_t> children;
    for (int i = 1; i < argc; ++i) {
        const std::string command = argv[i];
        if (command == "spawn" || command == "spawn-stubborn") {
            children.push_back(spawn(command == "spawn-stubborn"));
            say("pid " + std::to_string(children.back()));
        } else if (command == "assign") {
            say("assign " + dll.assignToJobObject(children.back()).value().toStdString());
        } else if (command == "assign-pid") {
            say("assign " + dll.assignToJobObject(std::stoi(argv[++i])).value().toStdString());
        } else if (command == "stop") {
            dll.stopSingBox();
            say("stop");
        } else if (command == "reap") {
            for (pid_t child : children) {
                say(reap(child));
            }
        } else if (command == "set-proxy") {
            say("set " + dll.setSystemProxy(std::stoi(argv[++i])).value().toStdString());
        } else if (command == "clear-proxy") {
            say("clear " + dll.setSystemProxy(std::nullopt).value().toStdString());
        } else if (command == "clean-proxy") {
            dll.cleanProxy();
            say("clean");
        } else if (command == "user-proxy") {
            GSettings* proxy = g_settings_new("org.gnome.system.proxy");
            GSettings* http = g_settings_new("org.gnome.system.proxy.http");
            g_settings_set_string(http, "host", argv[++i]);
            g_settings_set_int(http, "port", std::stoi(argv[++i]));
            g_settings_set_string(proxy, "mode", "manual");
            g_settings_sync();
            g_object_unref(http);
            g_object_unref(proxy);
            say("user");
        } else if (command == "read-proxy") {
            GSettings* proxy = g_settings_new("org.gnome.system.proxy");
            GSettings* http = g_settings_new("org.gnome.system.proxy.http");
            GSettings* https = g_settings_new("org.gnome.system.proxy.https");
            say("mode=" + text(proxy, "mode") + " http=" + text(http, "host") + ":" +
                std::to_string(g_settings_get_int(http, "port")) + " https=" + text(https, "host") +
                ":" + std::to_string(g_settings_get_int(https, "port")));
            g_object_unref(https);
            g_object_unref(http);
            g_object_unref(proxy);
        } else if (command == "watch-kio") {
            if (watchKio()) {
                say("watching");
            }
        } else if (command == "await-kio") {
            say(awaitKio(std::stoi(argv[++i])));
        } else if (command == "wait") {
            char buffer[64];
            while (read(0, buffer, sizeof buffer) > 0) {
            }
        } else {
            say("unknown command " + command);
            return 2;
        }
    }
    return 0;
}
