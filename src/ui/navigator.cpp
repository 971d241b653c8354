#include "ui/navigator.h"

#include <QApplication>
#include <QChildEvent>
#include <QEvent>
#include <QShortcut>
#include <QWidget>

#include "ui/barrier.h"
#include "ui/dialog_route.h"
#include "ui/kit/my_button_b.h"
#include "ui/kit/page_header.h"

namespace {

void clearKeyboardFocus() {
    if (QWidget* focused = QApplication::focusWidget()) {
        focused->clearFocus();
    }
}

}  // namespace

Navigator::Navigator(QWidget* host)
    : QObject(host), _host(host), _escapeKey(new QShortcut(QKeySequence(Qt::Key_Escape), host)) {
    _host->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, &Navigator::_onFocusChanged);
    // Wherever the focus is in the window, also in a text field; a held key closes one thing.
    _escapeKey->setContext(Qt::WindowShortcut);
    _escapeKey->setAutoRepeat(false);
    _escapeKey->setEnabled(false);
    connect(_escapeKey, &QShortcut::activated, this, &Navigator::_escape);
    // Off while it would do nothing, so the key still reaches whoever else wants it.
    connect(this, &Navigator::changed, this, [this] { _escapeKey->setEnabled(_escapeTarget()); });
}

Navigator::~Navigator() {
    // Awaiting callers resume with no answer once the event loop runs again, by which time the
    // window's widgets are gone and their guards tell them so.
    for (const Route& route : std::as_const(_routes)) {
        if (route.route) {
            route.route->deleteLater();
        }
    }
}

Navigator* Navigator::of(const QWidget* w) {
    for (const QWidget* widget = w; widget; widget = widget->parentWidget()) {
        if (auto* navigator =
                widget->findChild<Navigator*>(QString(), Qt::FindDirectChildrenOnly)) {
            return navigator;
        }
    }
    return nullptr;
}

void Navigator::push(QWidget* page) {
    clearKeyboardFocus();
    page->setParent(_host);
    // A page hides the main page completely, also where it paints nothing itself.
    page->setAutoFillBackground(true);
    page->setGeometry(_host->rect());
    _routes.append(Route{page, nullptr, nullptr});
    page->show();
    _raiseRoutes();
    Q_EMIT changed();
}

bool Navigator::canPop() const {
    return !_routes.isEmpty();
}

void Navigator::pop() {
    if (canPop()) {
        _removeAt(_routes.size() - 1, std::nullopt);
    }
}

void Navigator::popIfTop(const QWidget* page) {
    const QList<QWidget*> open = routes();
    if (!open.isEmpty() && open.last() == page) {
        pop();
    }
}

bool Navigator::maybePop(std::optional<bool> answer) {
    if (!canPop()) {
        return false;
    }
    _removeAt(_routes.size() - 1, answer);
    return true;
}

QCoro::Task<std::optional<bool>> Navigator::showDialog(QWidget* dialog, DialogOptions options) {
    clearKeyboardFocus();
    auto* barrier = new Barrier(_host, dialog, options.barrierOpacity, options.barrierDismissible);
    // Parentless: it must outlive the navigator long enough to resume the caller.
    QPointer<DialogRoute> route = new DialogRoute;
    _routes.append(Route{barrier, dialog, route});
    connect(barrier, &Barrier::dismissed, this, [this, dialog] { closeDialog(dialog); });
    barrier->show();
    _raiseRoutes();
    Q_EMIT changed();

    // `this` may be gone when this resumes; the route resumes it while it still exists.
    const std::optional<bool> answer = co_await *route;
    co_return answer;
}

void Navigator::closeDialog(QWidget* dialog, std::optional<bool> answer) {
    const qsizetype index = _indexOf(dialog);
    if (index >= 0 && _routes[index].dialog) {
        _removeAt(index, answer);
    }
}

void Navigator::_removeAt(qsizetype index, std::optional<bool> answer) {
    const Route route = _routes.takeAt(index);
    if (route.widget) {
        // Deferred: the close usually comes from a button inside the widget being removed.
        route.widget->hide();
        route.widget->deleteLater();
    }
    Q_EMIT changed();
    if (route.route) {
        route.route->finish(answer);
        route.route->deleteLater();
    }
}

qsizetype Navigator::_indexOf(const QWidget* pageOrDialog) const {
    for (qsizetype i = _routes.size() - 1; i >= 0; --i) {
        const Route& route = _routes[i];
        if (route.widget == pageOrDialog || (route.dialog && route.dialog == pageOrDialog)) {
            return i;
        }
    }
    return -1;
}

QList<QWidget*> Navigator::routes() const {
    QList<QWidget*> widgets;
    for (const Route& route : _routes) {
        QWidget* w = route.dialog ? route.dialog.data() : route.widget.data();
        if (w) {
            widgets.append(w);
        }
    }
    return widgets;
}

bool Navigator::isOpen(const QWidget* pageOrDialog) const {
    return _indexOf(pageOrDialog) >= 0;
}

Barrier* Navigator::barrierOf(const QWidget* dialog) const {
    const qsizetype index = _indexOf(dialog);
    if (index < 0 || !_routes[index].dialog) {
        return nullptr;
    }
    return qobject_cast<Barrier*>(_routes[index].widget.data());
}

void Navigator::setBlockingLayer(QWidget* layer) {
    _blockingLayer = layer;
    _confineFocus(QApplication::focusWidget());
}

void Navigator::_onFocusChanged(QWidget*, QWidget* now) {
    _confineFocus(now);
}

void Navigator::_confineFocus(QWidget* now) {
    if (!now || !_host->isAncestorOf(now)) {
        return;
    }
    QWidget* top = _routes.isEmpty() ? _blockingLayer.data() : _routes.last().widget.data();
    if (!top || top == now || top->isAncestorOf(now)) {
        return;
    }
    // The Tab key walked under the barrier, the page or the layer: take the first control on
    // top instead.
    for (QWidget* w = top->nextInFocusChain(); w && w != top; w = w->nextInFocusChain()) {
        if (top->isAncestorOf(w) && w->isVisibleTo(top) && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    now->clearFocus();
}

bool Navigator::_escapeTarget() const {
    if (_routes.isEmpty() || !_routes.last().widget) {
        return false;
    }
    const Route& top = _routes.last();
    if (top.dialog) {
        const auto* barrier = qobject_cast<const Barrier*>(top.widget.data());
        return barrier && barrier->isDismissible();
    }
    return top.widget->findChild<PageHeader*>() != nullptr;
}

void Navigator::_escape() {
    if (!_escapeTarget()) {
        return;
    }
    const Route& top = _routes.last();
    if (top.dialog) {
        closeDialog(top.dialog);  // as the click beside it
    } else {
        // The page's own way out: the QR screen, for one, stops polling there.
        top.widget->findChild<PageHeader*>()->closeButton()->click();
    }
}

void Navigator::_raiseRoutes() {
    _raising = true;
    for (const Route& route : std::as_const(_routes)) {
        if (route.widget) {
            route.widget->raise();
        }
    }
    _raising = false;
}

bool Navigator::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _host) {
        if (event->type() == QEvent::Resize) {
            for (const Route& route : std::as_const(_routes)) {
                if (route.widget && !route.dialog) {
                    route.widget->setGeometry(_host->rect());
                }
            }
        } else if (event->type() == QEvent::ChildAdded && !_raising && !_routes.isEmpty()) {
            // A layer the host adds later still stays under the open pages and dialogs.
            auto* child = static_cast<QChildEvent*>(event)->child();
            if (child->isWidgetType()) {
                _raiseRoutes();
            }
        }
    }
    return QObject::eventFilter(watched, event);
}
