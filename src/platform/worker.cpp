#include "platform/worker.h"

#include <limits>

QThreadPool* Worker::pool() {
    // Made at the first job and never destroyed: the destructor of a pool waits for its running
    // jobs, and a program on its way out does not wait for a parse nobody needs any more.
    static QThreadPool* const threads = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(std::numeric_limits<int>::max());
        return made;
    }();
    return threads;
}
