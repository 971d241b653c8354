// Real input for end-to-end tests: pointer clicks and key presses sent through the XTest
// extension, so the program under test sees ordinary device events, not synthetic ones.
// Usage:
//   x11_input click X Y [BUTTON]   BUTTON 1 is the left button (default), 3 the right one
//   x11_input key CHORD...         each CHORD is key names joined by "+", e.g. Down ctrl+v
//   x11_input popup MS             waits up to MS ms for a program's pop-up (a menu: a mapped,
//                                  unmanaged top-level window with a class) and prints
//                                  "X Y WIDTH HEIGHT"; exit 1 when none came
// Exit 0 when everything was sent, 1 without the extension or for an unknown key name,
// 2 on bad arguments or without a display.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

KeyCode keyCode(Display* display, std::string name) {
    if (name == "ctrl") {
        name = "Control_L";
    } else if (name == "shift") {
        name = "Shift_L";
    } else if (name == "alt") {
        name = "Alt_L";
    }
    const KeySym symbol = XStringToKeysym(name.c_str());
    return symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
}

bool pressChord(Display* display, const std::string& chord) {
    std::vector<KeyCode> codes;
    std::size_t start = 0;
    while (start <= chord.size()) {
        const std::size_t plus = chord.find('+', start);
        const std::size_t end = plus == std::string::npos ? chord.size() : plus;
        const KeyCode code = keyCode(display, chord.substr(start, end - start));
        if (!code) {
            return false;
        }
        codes.push_back(code);
        start = end + 1;
    }
    for (KeyCode code : codes) {
        XTestFakeKeyEvent(display, code, True, CurrentTime);
    }
    for (auto it = codes.rbegin(); it != codes.rend(); ++it) {
        XTestFakeKeyEvent(display, *it, False, CurrentTime);
    }
    XSync(display, False);
    return true;
}

// A mapped override-redirect child of the root that names its program: a menu or a tooltip
// (the stand-in tray's own strip has no class).
bool findPopup(Display* display, XWindowAttributes& found) {
    Window rootReturn, parentReturn;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &rootReturn, &parentReturn, &children,
                    &count)) {
        return false;
    }
    bool any = false;
    for (unsigned int i = 0; i < count && !any; ++i) {
        XWindowAttributes attributes;
        XClassHint hint;
        if (XGetWindowAttributes(display, children[i], &attributes) &&
            attributes.map_state == IsViewable && attributes.override_redirect &&
            XGetClassHint(display, children[i], &hint)) {
            XFree(hint.res_name);
            XFree(hint.res_class);
            found = attributes;
            any = true;
        }
    }
    if (children) {
        XFree(children);
    }
    return any;
}

bool waitForPopup(Display* display, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    XWindowAttributes popup;
    while (!findPopup(display, popup)) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        // Polling another program's windows: no event tells us about them without a manager.
        struct timespec pause {
            0, 20 * 1000 * 1000
        };
        nanosleep(&pause, nullptr);
    }
    std::printf("%d %d %d %d\n", popup.x, popup.y, popup.width, popup.height);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        return 2;
    }
    const bool click = std::strcmp(argv[1], "click") == 0;
    const bool popup = std::strcmp(argv[1], "popup") == 0;
    if (!click && !popup && std::strcmp(argv[1], "key") != 0) {
        return 2;
    }
    if (click && (argc < 4 || argc > 5)) {
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        return 2;
    }
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    int code = 0;
    if (popup) {
        code = waitForPopup(display, std::atoi(argv[2])) ? 0 : 1;
    } else if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
        code = 1;
    } else if (click) {
        const auto button = static_cast<unsigned int>(argc == 5 ? std::atoi(argv[4]) : 1);
        XTestFakeMotionEvent(display, DefaultScreen(display), std::atoi(argv[2]),
                             std::atoi(argv[3]), CurrentTime);
        XTestFakeButtonEvent(display, button, True, CurrentTime);
        XTestFakeButtonEvent(display, button, False, CurrentTime);
        XSync(display, False);
    } else {
        for (int i = 2; i < argc && code == 0; ++i) {
            if (!pressChord(display, argv[i])) {
                code = 1;
            }
        }
    }
    XCloseDisplay(display);
    return code;
}
