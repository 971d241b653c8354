#include "ui/kit/after_first_frame.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <utility>

namespace {

// Watches one widget (and, for a window, its native window) until the moment comes, posts the
// work and goes. A child of the widget, so it never outlives it.
class FirstFrameHook : public QObject {
public:
    enum class Moment { shown, drawn };

    FirstFrameHook(QWidget* widget, Moment moment, QObject* context, std::function<void()> work,
                   std::optional<std::chrono::milliseconds> atTheLatest)
        : QObject(widget),
          _widget(widget),
          _moment(moment),
          _context(context),
          _work(std::move(work)),
          _atTheLatest(atTheLatest) {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Show:
                if (watched == _widget) {
                    _onShown();
                }
                break;
            case QEvent::Paint:
            case QEvent::Expose:
                // The frame is drawn and flushed while this event is handled: the work comes after.
                if (_moment == Moment::drawn) {
                    _post();
                }
                break;
            default:
                break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void _onShown() {
        if (_moment == Moment::shown) {
            _post();
            return;
        }
        if (_shown) {
            return;
        }
        _shown = true;
        // A window's native window exists from its show on.
        if (_widget->isWindow() && _widget->windowHandle()) {
            _window = _widget->windowHandle();
            _window->installEventFilter(this);
        }
        if (_atTheLatest) {
            QTimer::singleShot(*_atTheLatest, this, [this] {
                if (std::function<void()> work = _retire(); work && _context) {
                    work();
                }
            });
        }
    }

    void _post() {
        if (std::function<void()> work = _retire(); work && _context) {
            QMetaObject::invokeMethod(_context, std::move(work), Qt::QueuedConnection);
        }
    }

    // Stops watching and hands out the work, once.
    std::function<void()> _retire() {
        _widget->removeEventFilter(this);
        if (_window) {
            _window->removeEventFilter(this);
        }
        deleteLater();
        return std::exchange(_work, nullptr);
    }

    QWidget* _widget;
    Moment _moment;
    QPointer<QObject> _context;
    std::function<void()> _work;
    std::optional<std::chrono::milliseconds> _atTheLatest;
    bool _shown = false;
    QPointer<QWindow> _window;
};

}  // namespace

void afterFirstFrame(QWidget* widget, QObject* context, std::function<void()> work,
                     std::optional<std::chrono::milliseconds> atTheLatest) {
    new FirstFrameHook(widget, FirstFrameHook::Moment::drawn, context, std::move(work),
                       atTheLatest);
}

void afterFirstShow(QWidget* widget, QObject* context, std::function<void()> work) {
    new FirstFrameHook(widget, FirstFrameHook::Moment::shown, context, std::move(work),
                       std::nullopt);
}
