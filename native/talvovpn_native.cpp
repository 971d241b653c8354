// The helper library's exports for desktops without the Windows facilities.
#include <cstdlib>

#define TALVO_EXPORT extern "C" __attribute__((visibility("default")))

// Texts handed out by this library are allocated here and given back through FreeString.
TALVO_EXPORT void FreeString(char* text) { std::free(text); }
