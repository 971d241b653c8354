#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <optional>

#include <qcoro/qcorotask.h>

#include "ui/dialog_options.h"

class Barrier;
class DialogRoute;
class QShortcut;
class QWidget;

// The one window's stack: the host's own content (the main page and its layers) at the bottom,
// full-window pages pushed over it, and modal dialogs drawn over a translucent barrier. Pages and
// dialogs are made by the caller when they open and deleted when they close; they always stay
// above the host's other children, also above children added later. The keyboard focus stays
// inside the topmost page or dialog, or, while none is open, inside the host's blocking layer,
// so no key reaches a control that the user cannot see or use. Escape does what a click beside
// the topmost dialog does when that click closes it, and on a page what its header's close
// button does.
class Navigator : public QObject {
    Q_OBJECT
public:
    // `host` shows everything; the navigator lives as its child.
    explicit Navigator(QWidget* host);
    ~Navigator() override;

    // The navigator of the window `w` belongs to, found through its parents; null when none.
    static Navigator* of(const QWidget* w);

    QWidget* host() const { return _host; }

    // Shows `page` over everything below it, filling the host; the navigator owns it.
    void push(QWidget* page);

    // Whether anything (a page or a dialog) is above the host's own content.
    bool canPop() const;
    // Closes the topmost page or dialog (a dialog without an answer). Nothing when there is none.
    void pop();
    // Closes `page` when it is the topmost page or dialog; nothing otherwise.
    void popIfTop(const QWidget* page);
    // Closes the topmost dialog with `answer`, if the navigator can go back; otherwise nothing.
    // Returns whether something was closed.
    bool maybePop(std::optional<bool> answer = std::nullopt);

    // Shows `dialog` centred over a barrier and completes with its answer once it closes: the
    // value given to closeDialog, or none for a click on a dismissible barrier, a pop, or the
    // window going away. The keyboard focus is cleared first. The navigator owns the dialog.
    QCoro::Task<std::optional<bool>> showDialog(QWidget* dialog, DialogOptions options);

    // The host's topmost full-window layer that blocks what lies beneath it (null for none). Pages
    // and dialogs still open over it; while none is open, the keyboard cannot leave it.
    void setBlockingLayer(QWidget* layer);

    // Closes `dialog` (and only it) with `answer`; nothing if it is not open.
    void closeDialog(QWidget* dialog, std::optional<bool> answer = std::nullopt);

    // The open pages and dialogs, bottom to top (dialogs as their dialog widget).
    QList<QWidget*> routes() const;
    bool isOpen(const QWidget* pageOrDialog) const;
    // The barrier under an open dialog; null otherwise.
    Barrier* barrierOf(const QWidget* dialog) const;

Q_SIGNALS:
    // A page or dialog opened or closed.
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Route {
        QPointer<QWidget> widget;  // the page, or the barrier holding the dialog
        QPointer<QWidget> dialog;  // null for a page
        QPointer<DialogRoute> route;
    };

    void _raiseRoutes();
    // Escape on the topmost page or dialog; _escapeTarget says whether it does anything there.
    void _escape();
    bool _escapeTarget() const;
    // Keeps the keyboard inside the topmost page or dialog, or the blocking layer.
    void _onFocusChanged(QWidget* old, QWidget* now);
    void _confineFocus(QWidget* now);
    void _removeAt(qsizetype index, std::optional<bool> answer);
    qsizetype _indexOf(const QWidget* pageOrDialog) const;

    QWidget* _host;
    QList<Route> _routes;
    QPointer<QWidget> _blockingLayer;
    QShortcut* _escapeKey;
    bool _raising = false;
};
