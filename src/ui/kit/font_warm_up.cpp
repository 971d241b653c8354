#include "ui/kit/font_warm_up.h"

#ifdef TALVO_HAS_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

FontWarmUp::FontWarmUp() {
#ifdef TALVO_HAS_FONTCONFIG
    // Loads the configuration and the font caches into the library's current configuration,
    // which the font database then uses as it is.
    _thread = std::thread([] { FcInit(); });
#endif
}

FontWarmUp::~FontWarmUp() {
    wait();
}

void FontWarmUp::wait() {
    if (_thread.joinable()) {
        _thread.join();
    }
}
