/*
 * Times a program's first frame from X events seen through the root window. watchDamage must
 * succeed first, since it stores the event base by which start recognises damage reports. start
 * then spawns the program and follows its windows from creation, through the first map, to damage
 * on that mapped window.
 */
#include "first_frame.h"

#include <X11/extensions/Xdamage.h>
#include <sys/select.h>

#include "window_process.h"

namespace FirstFrame {
namespace {

int damageEventBase = 0;

int ignoreErrors(Display*, XErrorEvent*) {
    return 0;
}

}  // namespace

bool watchDamage(Display* display) {
    int damageErrorBase = 0;
    if (!XDamageQueryExtension(display, &damageEventBase, &damageErrorBase)) {
        return false;
    }
    // Xlib's default handler would end the process on the first protocol error.
    XSetErrorHandler(ignoreErrors);
    return true;
}

Start start(Display* display, const std::vector<std::string>& command,
            const std::vector<std::string>& env) {
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    // Drops events already queued, so an earlier window is not taken for the new program's.
    XSync(display, True);
    Start result;
    result.started = Clock::now();
    result.pid = WindowProcess::spawn(command, env);
    Window mapped = 0;
    const int fd = ConnectionNumber(display);
    while (result.pid >= 0 && !result.window &&
           Clock::now() - result.started < std::chrono::seconds(30)) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == CreateNotify && !event.xcreatewindow.override_redirect) {
                XDamageCreate(display, event.xcreatewindow.window, XDamageReportNonEmpty);
            } else if (event.type == MapNotify && !event.xmap.override_redirect && !mapped) {
                mapped = event.xmap.window;
                result.mapped = Clock::now();
            } else if (event.type == damageEventBase + XDamageNotify && mapped &&
                       reinterpret_cast<XDamageNotifyEvent*>(&event)->drawable == mapped) {
                result.drawn = Clock::now();
                result.window = mapped;
                break;
            }
        }
        // The wait comes after the queue is drained, because select sees the socket and not events
        // Xlib has already read. Its 100 ms cap lets the 30 s limit be checked even when no event
        // arrives.
        if (!result.window) {
            fd_set fds;
            FD_ZERO(&fds);
            FD_SET(fd, &fds);
            timeval wait{0, 100000};
            select(fd + 1, &fds, nullptr, nullptr, &wait);
        }
    }
    XSelectInput(display, DefaultRootWindow(display), NoEventMask);
    XSync(display, True);
    return result;
}

double msBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

}  // namespace FirstFrame
