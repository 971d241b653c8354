#pragma once

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include "ui/dialog_button.h"
#include "ui/message_dialog.h"

// An information text (scrollable) under the title "Info", with buttons; a button always closes
// the dialog first and then runs its action. A click beside it closes it without running any.
class InformDialog : public MessageDialog {
    Q_OBJECT
public:
    InformDialog(const QString& message, QList<DialogButton> buttons, QWidget* parent = nullptr);

    QString message() const { return bodyText(); }

    using MessageDialog::show;
    // Opens the dialog from `from`'s window; no buttons means one "OK" that only closes. The
    // task completes when the dialog has closed; callers need not wait for it.
    static QCoro::Task<void> show(QWidget* from, QString message, QList<DialogButton> buttons = {});

    static inline const QString titleText = QStringLiteral("Info");
    static inline const QString picturePath = QStringLiteral("assets/question.png");
    static inline const QString okLabel = QStringLiteral("OK");
    static constexpr double barrierOpacity = 0.8;

private:
    void _activate(int index);

    QList<DialogButton> _buttonActions;
};
