#include "ui/kit/warm_up.h"

#ifdef TALVO_HAS_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

WarmUp::WarmUp(std::function<void()> work) : _thread(std::move(work)) {}

WarmUp::~WarmUp() {
    wait();
}

void WarmUp::wait() {
    if (_thread.joinable()) {
        _thread.join();
    }
}

void WarmUp::readFontConfiguration() {
#ifdef TALVO_HAS_FONTCONFIG
    // Loads the configuration and the font caches into the library's current configuration,
    // which the font database then uses as it is.
    FcInit();
#endif
}
