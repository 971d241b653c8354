#pragma once

#include <QObject>
#include <memory>

// Deletes through the event loop. For objects owned by a coroutine that one of their own
// signals may resume: deleting them right there would pull the object out from under the
// signal that is still being delivered.
struct DeleteLater {
    void operator()(QObject* object) const {
        if (object) {
            object->deleteLater();
        }
    }
};

template <typename T>
using DeleteLaterPtr = std::unique_ptr<T, DeleteLater>;
