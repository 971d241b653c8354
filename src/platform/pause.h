#pragma once

#include <QObject>
#include <chrono>

#include "platform/owned_wait.h"

// A wait of `duration` on behalf of `owner`, counted from construction, that ends early when
// the owner is destroyed. A sequence pausing for its owner then resumes at once (inside the
// owner's destruction, where a QPointer to the owner already reads null) and finishes, rather
// than keeping its frame and everything the frame holds until a timer nobody needs fires on an
// event loop that may never turn again.
class Pause : public OwnedWait {
public:
    Pause(QObject* owner, std::chrono::milliseconds duration);
};
