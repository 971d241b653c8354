/*
 * Makes the helper object whose destruction with its owner ends the wait.
 */
#include "platform/signal_wait.h"

QObject* SignalWait::_watcher(QObject* owner) const {
    auto* watcher = new QObject(owner);
    _endWith(watcher);
    return watcher;
}
