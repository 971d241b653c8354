// Stands in for a desktop's system tray on a bare X server: it owns the tray selection of
// screen 0 and announces itself, as a tray does, so programs see a tray. Prints "ready" once it
// owns the selection and runs until it is killed.
//
// Without arguments docking requests are ignored. With "--dock" the tray is a visible strip at
// the top left of the screen and takes each icon in as a real tray does (reparented into the
// strip, mapped), then prints "docked X Y" with the icon's centre in screen coordinates, so a
// test can click the icon with real input.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr long requestDock = 0;
constexpr int iconSide = 24;

}  // namespace

int main(int argc, char** argv) {
    const bool dock = argc > 1 && std::strcmp(argv[1], "--dock") == 0;
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        return 2;
    }
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    const Window owner =
        XCreateSimpleWindow(display, root, 0, 0, dock ? 8 * iconSide : 1, dock ? iconSide : 1, 0, 0,
                            WhitePixel(display, screen));
    if (dock) {
        // No window manager: the strip must not be moved or decorated by anyone.
        XSetWindowAttributes attributes;
        attributes.override_redirect = True;
        XChangeWindowAttributes(display, owner, CWOverrideRedirect, &attributes);
        XMapRaised(display, owner);
    }
    char name[32];
    std::snprintf(name, sizeof name, "_NET_SYSTEM_TRAY_S%d", screen);
    const Atom selection = XInternAtom(display, name, False);
    const Atom opcode = XInternAtom(display, "_NET_SYSTEM_TRAY_OPCODE", False);
    XSetSelectionOwner(display, selection, owner, CurrentTime);
    if (XGetSelectionOwner(display, selection) != owner) {
        return 1;
    }
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = root;
    event.xclient.message_type = XInternAtom(display, "MANAGER", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = static_cast<long>(selection);
    event.xclient.data.l[2] = static_cast<long>(owner);
    XSendEvent(display, root, False, StructureNotifyMask, &event);
    XFlush(display);
    std::puts("ready");
    std::fflush(stdout);
    int docked = 0;
    for (;;) {
        XNextEvent(display, &event);
        if (!dock || event.type != ClientMessage || event.xclient.message_type != opcode ||
            event.xclient.data.l[1] != requestDock) {
            continue;
        }
        const auto icon = static_cast<Window>(event.xclient.data.l[2]);
        const int x = docked * iconSide;
        ++docked;
        XReparentWindow(display, icon, owner, x, 0);
        XResizeWindow(display, icon, iconSide, iconSide);
        XMapRaised(display, icon);
        XSync(display, False);
        std::printf("docked %d %d\n", x + iconSide / 2, iconSide / 2);
        std::fflush(stdout);
    }
}
