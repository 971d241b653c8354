#pragma once

#include <qcoro/qcorotask.h>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

// The window program's hold on the key store, kept for its whole run: talvovpn-cli changes no
// keys while it is taken, since the window keeps its own list in memory and would write it over
// theirs. Creating the lock file waits for the disk (QLockFile syncs it, at times for tens of
// milliseconds), so the lock is taken on a worker while the window starts.
class WindowLock : public QObject {
    Q_OBJECT
public:
    // Starts taking the lock at `path`, making its folder first.
    explicit WindowLock(const QString& path, QObject* parent = nullptr);
    WindowLock(const WindowLock&) = delete;
    WindowLock& operator=(const WindowLock&) = delete;

    // Whether the attempt has ended.
    bool isSettled() const { return _attempt->settled.load(std::memory_order_acquire); }
    // Once settled: whether this program holds the lock (false when another one does, or the
    // file could not be made).
    bool isHeld() const { return isSettled() && _attempt->held; }
    // Runs `step` once the attempt has ended: at once when it has, otherwise on `context`'s
    // thread when it does (not at all if `context` has gone by then).
    void whenSettled(QObject* context, std::function<void()> step);

Q_SIGNALS:
    // Once the attempt has ended, on this object's thread.
    void settled();

private:
    // Shared with the worker: the lock goes with this object, or with the attempt when the
    // object goes before the attempt has ended.
    struct Attempt {
        explicit Attempt(const QString& path) : lock(path) {}
        QLockFile lock;
        bool held = false;
        // Set by the worker as soon as it is done, so that a step asked for before the event
        // loop has turned again runs at once.
        std::atomic<bool> settled = false;
    };

    QCoro::Task<void> _take(QString folder);

    std::shared_ptr<Attempt> _attempt;
};
