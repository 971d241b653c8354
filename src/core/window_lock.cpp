#include "core/window_lock.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include "platform/worker.h"

WindowLock::WindowLock(const QString& path, QObject* parent)
    : QObject(parent), _attempt(std::make_shared<Attempt>(path)) {
    // Held only while this process runs: QLockFile takes over the lock of one that has ended.
    _attempt->lock.setStaleLockTime(0);
    _take(QFileInfo(path).absolutePath());
}

QCoro::Task<void> WindowLock::_take(QString folder) {
    QPointer<WindowLock> self(this);
    auto take = [attempt = _attempt, folder] {
        QDir().mkpath(folder);
        attempt->held = attempt->lock.tryLock(0);
        attempt->settled.store(true, std::memory_order_release);
    };
    co_await Worker::run(std::move(take));
    if (self) {
        Q_EMIT self->settled();
    }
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
