#include "platform/owned_wait.h"

#include <utility>

void OwnedWait::State::end() {
    over = true;
    if (const std::coroutine_handle<> resumed = std::exchange(waiting, nullptr)) {
        resumed.resume();
    }
}
