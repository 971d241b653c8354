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
//   wait                     blocks until standard input closes
#include <gio/gio.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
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
