// The window program with a store of 5,000 keys beside the same program with an empty store,
// as whole processes on an X server of their own (Xvfb), started in turn:
//   big_store_bench [RUNS]       (default 9 of each)
// For each start: the first frame (seen through the X Damage extension); the first click, sent
// with the first frame on the About tab's button, until the About tab is on screen, counted from
// the first frame; three switches back to the VPN tab, from the click until the VPN tab is drawn;
// the resident memory then; and the time from SIGTERM until the process has ended. The clicks
// are real pointer input (XTest); a tab counts as drawn when the window's pixels show it, so
// the time covers the program's whole answer. Prints the medians and the targets.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/preferences.h"
#include "first_frame.h"
#include "keys/vpn_key_import.h"
#include "link_block.h"
#include "window_process.h"

// After Qt's headers: Xlib defines names (Bool, Status) that Qt's would meet.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int keyCount = 5000;
constexpr int serversPerKey = 2;
constexpr int switchesPerStart = 3;

// Places in the program's fixed 393 x 752 window: the two tab buttons, and a band of the tab
// body that the About tab and the VPN tab draw differently (with or without keys).
constexpr int vpnButtonX = 104;
constexpr int aboutButtonX = 288;
constexpr int tabButtonsY = 700;
constexpr int bandTop = 120;
constexpr int bandHeight = 360;
constexpr int windowWidth = 393;

struct Sample {
    double firstFrameMs = 0;
    double firstClickMs = 0;
    std::vector<double> switchMs;
    double rssMiB = 0;
    double exitMs = 0;
};

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The band of the tab body as the window shows it now.
std::string band(Display* display, Window window) {
    XImage* image =
        XGetImage(display, window, 0, bandTop, windowWidth, bandHeight, AllPlanes, ZPixmap);
    if (!image) {
        return {};
    }
    std::string pixels(image->data, size_t(image->bytes_per_line) * size_t(image->height));
    XDestroyImage(image);
    return pixels;
}

void clickAt(Display* display, Window window, int x, int y) {
    int rootX = 0;
    int rootY = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY,
                          &child);
    XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
}

// Polls the band until `done` says yes; the time it took, or none after 30 s.
template <typename Done>
std::optional<double> waitForBand(Display* display, Window window, Clock::time_point from,
                                  Done done) {
    while (Clock::now() - from < std::chrono::seconds(30)) {
        if (done(band(display, window))) {
            return msSince(from);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return std::nullopt;
}

double endWithSigterm(pid_t pid) {
    const auto sent = Clock::now();
    kill(pid, SIGTERM);
    // Past 10 s it is ended for good; the figure shows that.
    while (waitpid(pid, nullptr, WNOHANG) == 0) {
        if (Clock::now() - sent > std::chrono::seconds(10)) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return msSince(sent);
}

// The band with the About tab shown: learnt from one start that is not counted.
std::string aboutBand(Display* display, const std::vector<std::string>& command,
                      const std::vector<std::string>& env) {
    const FirstFrame::Start start = FirstFrame::start(display, command, env);
    const Window window = start.window;
    std::string about;
    if (window) {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        clickAt(display, window, aboutButtonX, tabButtonsY);
        std::this_thread::sleep_for(std::chrono::seconds(2));
        about = band(display, window);
    }
    if (start.pid > 0) {
        endWithSigterm(start.pid);
    }
    return about;
}

bool measure(Display* display, const std::vector<std::string>& command,
             const std::vector<std::string>& env, const std::string& about, Sample* sample) {
    const FirstFrame::Start start = FirstFrame::start(display, command, env);
    const Window window = start.window;
    const pid_t pid = start.pid;
    const Clock::time_point frame = start.drawn;
    if (!window) {
        if (pid > 0) {
            endWithSigterm(pid);
        }
        return false;
    }
    sample->firstFrameMs = FirstFrame::msBetween(start.started, frame);
    const auto aboutShown = [&](const std::string& pixels) { return pixels == about; };
    const auto aboutGone = [&](const std::string& pixels) {
        return !pixels.empty() && pixels != about;
    };
    clickAt(display, window, aboutButtonX, tabButtonsY);
    const std::optional<double> first = waitForBand(display, window, frame, aboutShown);
    bool ok = first.has_value();
    sample->firstClickMs = first.value_or(0);
    for (int i = 0; ok && i < switchesPerStart; ++i) {
        const auto click = Clock::now();
        clickAt(display, window, vpnButtonX, tabButtonsY);
        const std::optional<double> vpn = waitForBand(display, window, click, aboutGone);
        ok = vpn.has_value();
        sample->switchMs.push_back(vpn.value_or(0));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        clickAt(display, window, aboutButtonX, tabButtonsY);
        ok = ok && waitForBand(display, window, Clock::now(), aboutShown).has_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    sample->rssMiB = WindowProcess::residentMiB(pid);
    sample->exitMs = endWithSigterm(pid);
    return ok;
}

// A store of `count` keys of two servers each, every other one a subscription's, as the key
// store writes them, in the preferences file at `path`.
bool writeStore(const QString& path, int count) {
    QDir().mkpath(QFileInfo(path).path());
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (int k = 0; k < count; ++k) {
        auto key =
            VpnKeyImport::keyFromContent(LinkBlock::plain(serversPerKey), std::nullopt, QString());
        if (!key) {
            return false;
        }
        key->title = QStringLiteral("Key %1").arg(k);
        if (k % 2) {
            key->subscriptionLink = QStringLiteral("https://sub.example.net/s/%1").arg(k);
        }
        list.push_back(key->toJson());
    }
    Preferences preferences(path);
    return preferences.setValue(Preferences::keyVpnKeysNew, QString::fromStdString(list.dump()));
}

struct Home {
    std::string path;
    std::vector<std::string> env;
};

// A home of its own for each store, holding lib_win/ with the helper library as scripts/run
// sets up the working folder.
std::optional<Home> makeHome(const std::string& programFolder, const char* name) {
    std::string path = "/tmp/talvo-big-store-bench-XXXXXX";
    if (!mkdtemp(path.data())) {
        return std::nullopt;
    }
    path += std::string("/") + name;
    const std::string libWin = path + "/lib_win";
    if (!QDir().mkpath(QString::fromStdString(libWin)) ||
        symlink((programFolder + "/lib_win/libtalvovpn.so").c_str(),
                (libWin + "/libtalvovpn.so").c_str()) != 0) {
        return std::nullopt;
    }
    return Home{path,
                {"HOME=" + path, "XDG_DATA_HOME=" + path + "/data",
                 "XDG_CONFIG_HOME=" + path + "/config", "XDG_CACHE_HOME=" + path + "/cache",
                 "TALVOVPN_DEPLOYMENT=" + path + "/none.json", "QT_QPA_PLATFORM=xcb"}};
}

QString storePath(const Home& home) {
    return QString::fromStdString(home.path) +
           QStringLiteral("/data/Talvo/talvovpn/shared_preferences.json");
}

std::vector<double> all(const std::vector<Sample>& samples, double Sample::*figure) {
    std::vector<double> values;
    for (const Sample& s : samples) {
        values.push_back(s.*figure);
    }
    return values;
}

std::vector<double> switches(const std::vector<Sample>& samples) {
    std::vector<double> values;
    for (const Sample& s : samples) {
        values.insert(values.end(), s.switchMs.begin(), s.switchMs.end());
    }
    return values;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::atoi(argv[1]) : 9;
    const std::string programFolder =
        QFileInfo(QString::fromLocal8Bit(argv[0])).canonicalPath().toStdString();
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "big_store_bench: no X display (run it under Xvfb)\n");
        return 2;
    }
    int xtest[4];
    if (!FirstFrame::watchDamage(display) ||
        !XTestQueryExtension(display, &xtest[0], &xtest[1], &xtest[2], &xtest[3])) {
        std::fprintf(stderr, "big_store_bench: the X server lacks Damage or XTest\n");
        return 2;
    }

    const std::optional<Home> empty = makeHome(programFolder, "empty");
    const std::optional<Home> big = makeHome(programFolder, "big");
    if (!empty || !big || !writeStore(storePath(*big), keyCount)) {
        std::fprintf(stderr, "big_store_bench: cannot set up the two homes\n");
        return 2;
    }
    const double storeMiB = double(QFileInfo(storePath(*big)).size()) / (1024 * 1024);
    const std::vector<std::string> program{programFolder + "/talvovpn"};
    const auto inHome = [&](const Home& home) { return chdir(home.path.c_str()) == 0; };

    // Not counted: learns the About tab's look (which the keys do not change), and the files
    // the first starts read come from the disk.
    inHome(*empty);
    const std::string about = aboutBand(display, program, empty->env);
    if (about.empty()) {
        std::fprintf(stderr, "big_store_bench: the About tab did not show\n");
        return 1;
    }
    Sample warm;
    inHome(*big);
    measure(display, program, big->env, about, &warm);

    std::vector<Sample> emptySamples;
    std::vector<Sample> bigSamples;
    for (int i = 0; i < runs; ++i) {
        Sample a;
        Sample b;
        if (!inHome(*empty) || !measure(display, program, empty->env, about, &a) || !inHome(*big) ||
            !measure(display, program, big->env, about, &b)) {
            std::fprintf(stderr, "big_store_bench: a start did not answer within 30 s\n");
            return 1;
        }
        emptySamples.push_back(a);
        bigSamples.push_back(b);
        std::printf(
            "run %2d: empty frame %6.1f, click %6.1f, switch %6.1f ms, %5.1f MiB, exit %6.1f ms"
            "   %d keys frame %6.1f, click %6.1f, switch %6.1f ms, %5.1f MiB, exit %6.1f ms\n",
            i + 1, a.firstFrameMs, a.firstClickMs, WindowProcess::median(a.switchMs), a.rssMiB,
            a.exitMs, keyCount, b.firstFrameMs, b.firstClickMs, WindowProcess::median(b.switchMs),
            b.rssMiB, b.exitMs);
        std::fflush(stdout);
    }
    const auto med = [](std::vector<double> values) {
        return WindowProcess::median(std::move(values));
    };
    const double click = med(all(bigSamples, &Sample::firstClickMs));
    const double tabSwitch = med(switches(bigSamples));
    const double exitMs = med(all(bigSamples, &Sample::exitMs));
    const double rss = med(all(bigSamples, &Sample::rssMiB));
    const double emptyRss = med(all(emptySamples, &Sample::rssMiB));
    const double rssLimit = 2 * emptyRss + storeMiB;
    const char* met[] = {"MISSED", "met"};
    std::printf("\nmedians over %d alternating starts of each; the store of %d keys: %.1f MiB\n",
                runs, keyCount, storeMiB);
    std::printf("  first frame        empty %7.1f ms   %d keys %7.1f ms\n",
                med(all(emptySamples, &Sample::firstFrameMs)), keyCount,
                med(all(bigSamples, &Sample::firstFrameMs)));
    std::printf("  first click        empty %7.1f ms   %d keys %7.1f ms (target <= 300 ms: %s)\n",
                med(all(emptySamples, &Sample::firstClickMs)), keyCount, click, met[click <= 300]);
    std::printf("  VPN tab switch     empty %7.1f ms   %d keys %7.1f ms (target <= 100 ms: %s)\n",
                med(switches(emptySamples)), keyCount, tabSwitch, met[tabSwitch <= 100]);
    std::printf("  exit after SIGTERM empty %7.1f ms   %d keys %7.1f ms (target <= 1500 ms: %s)\n",
                med(all(emptySamples, &Sample::exitMs)), keyCount, exitMs, met[exitMs <= 1500]);
    std::printf(
        "  resident           empty %7.1f MiB  %d keys %7.1f MiB (target <= 2 x %.1f + %.1f = "
        "%.1f MiB: %s)\n",
        emptyRss, keyCount, rss, emptyRss, storeMiB, rssLimit, met[rss <= rssLimit]);
    XCloseDisplay(display);
    const std::string cleanup =
        "rm -rf " + QFileInfo(QString::fromStdString(empty->path)).path().toStdString() + " " +
        QFileInfo(QString::fromStdString(big->path)).path().toStdString();
    return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}
