#include "core/window_lock.h"

#include <QDir>
#include <QFileInfo>

WindowLock::WindowLock(const QString& path, QObject* parent) : QObject(parent), _lock(path) {
    // Held only while this process runs: QLockFile takes over the lock of one that has ended.
    _lock.setStaleLockTime(0);
    _thread = std::thread([this, folder = QFileInfo(path).absolutePath()] {
        QDir().mkpath(folder);
        _held = _lock.tryLock(0);
        _settled.store(true, std::memory_order_release);
        QMetaObject::invokeMethod(this, &WindowLock::settled, Qt::QueuedConnection);
    });
}

void WindowLock::whenSettled(QObject* context, std::function<void()> step) {
    // The notice is sent from this object's thread, so a connection made before the event loop
    // turns again cannot miss it.
    if (isSettled()) {
        step();
    } else {
        connect(this, &WindowLock::settled, context, std::move(step), Qt::SingleShotConnection);
    }
}

WindowLock::~WindowLock() {
    _thread.join();
}
