#pragma once

#include <QWidget>

#include <qcoro/qcorotask.h>

#include "ui/kit/bevel_panel.h"
#include "ui/kit/dialog_frame.h"

class AppState;
class MyButtonC;
class QLabel;

// Explains what a key's traffic mask is: a dark-blue title bar with the title cut to one line
// and a close box, and the explanation below it. Its texts follow the language at once.
class SniSettingsInfoDialog : public BevelPanel {
    Q_OBJECT
public:
    explicit SniSettingsInfoDialog(AppState& appState, QWidget* parent = nullptr);

    using QWidget::show;
    // Clears the keyboard focus and opens the dialog from `from`'s window over a barrier that
    // closes it when clicked; completes when the dialog has closed.
    static QCoro::Task<void> show(QWidget* from, AppState& appState);

    MyButtonC* closeButton() const { return _close; }
    QString title() const { return _titleBar->title(); }
    QString description() const;

    QSize sizeHint() const override;

    static constexpr double barrierOpacity = 0.75;

private:
    void _retranslate();

    AppState& _appState;
    DialogFrame* _titleBar;
    QLabel* _body;
    MyButtonC* _close;
};
