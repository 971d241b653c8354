// The window program's start beside a bare Qt Widgets window of the same size, as whole
// processes on an X server of their own (Xvfb), started in turn:
//   window_start_bench [STARTS] [--against PROGRAM] [--against-env NAME=VALUE]...
// STARTS defaults to 45 of each. --against starts PROGRAM (a path, or a name in the build's
// bin/) in the bare window's place, --against-env adds to its environment: so a build without
// one start-up mechanism, or the same program with LD_PRELOAD, runs beside talvovpn in the same
// conditions, and the ratios say what the difference costs or saves.
// For each start: the time from the process's start until its top-level window is mapped, and
// until the program first draws into it (its first frame, seen through the X Damage extension),
// and its resident memory a second later, when it has settled, with the number of shared
// libraries it has loaded by then. Prints the medians and their ratios.
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "first_frame.h"
#include "window_process.h"

namespace {

struct Sample {
    double mappedMs = 0;
    double firstFrameMs = 0;
    double rssMiB = 0;
    double libraries = 0;
};

// The median of one figure over the samples.
double median(const std::vector<Sample>& samples, double Sample::*figure) {
    std::vector<double> values;
    for (const Sample& sample : samples) {
        values.push_back(sample.*figure);
    }
    return WindowProcess::median(std::move(values));
}

// Shared objects mapped into the process (the program itself, libraries, plugins, modules).
double loadedLibraries(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::set<std::string> files;
    std::string line;
    while (std::getline(maps, line)) {
        const size_t path = line.find('/');
        if (path != std::string::npos && line.find(".so", path) != std::string::npos) {
            files.insert(line.substr(path));
        }
    }
    return double(files.size());
}

// Starts the program, waits until its top-level window is mapped and then drawn into,
// measures, ends it.
bool startOnce(Display* display, const std::vector<std::string>& command,
               const std::vector<std::string>& env, Sample* sample) {
    const FirstFrame::Start start = FirstFrame::start(display, command, env);
    if (start.pid < 0) {
        return false;
    }
    if (start.window) {
        sample->mappedMs = FirstFrame::msBetween(start.started, start.mapped);
        sample->firstFrameMs = FirstFrame::msBetween(start.started, start.drawn);
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    sample->rssMiB = WindowProcess::residentMiB(start.pid);
    sample->libraries = loadedLibraries(start.pid);
    kill(start.pid, SIGKILL);
    waitpid(start.pid, nullptr, 0);
    return start.window != 0;
}

}  // namespace

int main(int argc, char** argv) {
    int starts = 45;
    std::string against = "bare_window";
    std::vector<std::string> againstEnv;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--against" || arg == "--against-env") && i + 1 < argc) {
            (arg == "--against" ? against = argv[++i] : againstEnv.emplace_back(argv[++i]));
        } else if (!arg.empty() && arg.find_first_not_of("0123456789") == std::string::npos) {
            starts = std::atoi(arg.c_str());
        } else {
            std::fprintf(stderr,
                         "usage: window_start_bench [STARTS] [--against PROGRAM] "
                         "[--against-env NAME=VALUE]...\n");
            return 2;
        }
    }
    const std::string bin = [&] {
        std::string self = argv[0];
        const size_t slash = self.rfind('/');
        return slash == std::string::npos ? std::string(".") : self.substr(0, slash);
    }();
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "window_start_bench: no X display (run it under Xvfb)\n");
        return 2;
    }
    if (!FirstFrame::watchDamage(display)) {
        std::fprintf(stderr, "window_start_bench: the X server has no Damage extension\n");
        return 2;
    }
    // The window program keeps its files in a home of its own and finds no deployment file.
    char home[] = "/tmp/talvo-window-bench-XXXXXX";
    if (!mkdtemp(home)) {
        return 2;
    }
    // Both programs start in that home, which holds lib_win/ with the helper library, as
    // scripts/run sets up the working folder: the program's start meets the library it uses.
    char* absoluteBin = realpath(bin.c_str(), nullptr);
    if (!absoluteBin) {
        std::fprintf(stderr, "window_start_bench: cannot resolve %s\n", bin.c_str());
        return 2;
    }
    const std::string programFolder = absoluteBin;
    std::free(absoluteBin);
    const std::string libWin = std::string(home) + "/lib_win";
    if (mkdir(libWin.c_str(), 0700) != 0 ||
        symlink((programFolder + "/lib_win/libtalvovpn.so").c_str(),
                (libWin + "/libtalvovpn.so").c_str()) != 0 ||
        chdir(home) != 0) {
        std::fprintf(stderr, "window_start_bench: cannot set up the working folder %s\n", home);
        return 2;
    }
    const std::vector<std::string> env{
        std::string("HOME=") + home, std::string("XDG_DATA_HOME=") + home + "/data",
        std::string("XDG_CONFIG_HOME=") + home + "/config",
        std::string("TALVOVPN_DEPLOYMENT=") + home + "/none.json", "QT_QPA_PLATFORM=xcb"};
    const std::vector<std::string> program{programFolder + "/talvovpn"};
    const std::vector<std::string> bare{
        against.find('/') == std::string::npos ? programFolder + "/" + against : against};
    std::vector<std::string> bareEnv = env;
    bareEnv.insert(bareEnv.end(), againstEnv.begin(), againstEnv.end());
    const char* bareName = against == "bare_window" && againstEnv.empty() ? "bare window" : "other";

    std::vector<Sample> programSamples, bareSamples;
    // One of each first, not counted: the files the first start reads come from the disk.
    Sample warm;
    startOnce(display, program, env, &warm);
    startOnce(display, bare, bareEnv, &warm);
    for (int i = 0; i < starts; ++i) {
        Sample a;
        Sample b;
        if (!startOnce(display, program, env, &a) || !startOnce(display, bare, bareEnv, &b)) {
            std::fprintf(stderr, "window_start_bench: a window did not appear\n");
            return 1;
        }
        programSamples.push_back(a);
        bareSamples.push_back(b);
        std::printf(
            "start %2d: talvovpn mapped %6.1f ms, drawn %6.1f ms, %5.1f MiB   "
            "%s mapped %6.1f ms, drawn %6.1f ms, %5.1f MiB\n",
            i + 1, a.mappedMs, a.firstFrameMs, a.rssMiB, bareName, b.mappedMs, b.firstFrameMs,
            b.rssMiB);
        std::fflush(stdout);
    }
    // The program's median of one figure, the bare window's, and their ratio.
    struct Compared {
        double program, bare, ratio;
    };
    const auto compare = [&](double Sample::*figure) {
        const double program = median(programSamples, figure);
        const double bare = median(bareSamples, figure);
        return Compared{program, bare, program / bare};
    };
    const Compared map = compare(&Sample::mappedMs);
    const Compared frame = compare(&Sample::firstFrameMs);
    const Compared rss = compare(&Sample::rssMiB);
    const Compared libraries = compare(&Sample::libraries);
    std::printf("\nmedians over %d alternating starts:\n", starts);
    // The targets hold against the bare window only.
    const auto verdict = [&](double ratio) {
        return std::strcmp(bareName, "bare window") != 0 ? ""
               : ratio <= 1.5                            ? " (target <= 1.5x: met)"
                                                         : " (target <= 1.5x: MISSED)";
    };
    std::printf("  mapped       talvovpn %7.1f ms vs %s %7.1f ms = %5.2fx\n", map.program, bareName,
                map.bare, map.ratio);
    std::printf("  first frame  talvovpn %7.1f ms vs %s %7.1f ms = %5.2fx%s\n", frame.program,
                bareName, frame.bare, frame.ratio, verdict(frame.ratio));
    std::printf("  resident     talvovpn %7.1f MiB vs %s %7.1f MiB = %5.2fx%s\n", rss.program,
                bareName, rss.bare, rss.ratio, verdict(rss.ratio));
    std::printf("  libraries    talvovpn %5.0f    vs %s %5.0f\n", libraries.program, bareName,
                libraries.bare);
    XCloseDisplay(display);
    std::string cleanup = std::string("rm -rf ") + home;
    return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}
