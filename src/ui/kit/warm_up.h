#pragma once

#include <functional>
#include <thread>

// Work started early on a thread of its own so that it runs beside the main thread's own setup
// (the display connection, the window): what the first frame will need, or what mostly waits
// for the disk. wait() (or the destructor) before that work's result is used.
class WarmUp {
public:
    explicit WarmUp(std::function<void()> work);
    ~WarmUp();
    WarmUp(const WarmUp&) = delete;
    WarmUp& operator=(const WarmUp&) = delete;

    void wait();

    // The system's font configuration (fontconfig on Linux), otherwise read the first time a
    // font is looked up: several milliseconds of parsing and cache loading. Needs no
    // application object. Does nothing where there is no such configuration.
    static void readFontConfiguration();

private:
    std::thread _thread;
};
