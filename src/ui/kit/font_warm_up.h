#pragma once

#include <thread>

// The system's font configuration (fontconfig on Linux) is read the first time a font is
// looked up: several milliseconds of parsing and cache loading on the way to the first frame.
// Made at the top of main, this reads it on a thread of its own while the application connects
// to the display; wait() (or the destructor) before the first font is registered or used, and
// the font database finds it ready. Where no such configuration exists it does nothing.
class FontWarmUp {
public:
    FontWarmUp();
    ~FontWarmUp();
    FontWarmUp(const FontWarmUp&) = delete;
    FontWarmUp& operator=(const FontWarmUp&) = delete;

    void wait();

private:
    std::thread _thread;
};
