#pragma once

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include "ui/dialog_button.h"
#include "ui/message_dialog.h"

class AppState;

// An error or warning text (scrollable) with buttons. The error form shows "assets/error.webp" and
// the title `error`; the warning form "assets/alert.webp" and `warning`. With closeOnButton, a
// button first closes the dialog and then runs its action. The title follows the language at once.
class ErrorDialog : public MessageDialog {
    Q_OBJECT
public:
    ErrorDialog(AppState& appState, const QString& errorText, bool isWarning, bool closeOnButton,
                QList<DialogButton> buttons, QWidget* parent = nullptr);

    QString errorText() const { return bodyText(); }
    void setErrorText(const QString& text) { setBodyText(text); }
    bool isWarning() const { return _isWarning; }
    bool closeOnButton() const { return _closeOnButton; }
    void setButtonLabel(int index, const QString& label);

    static inline const QString errorPicture = QStringLiteral("assets/error.webp");
    static inline const QString warningPicture = QStringLiteral("assets/alert.webp");
    static inline const QString okLabel = QStringLiteral("OK");
    static constexpr double barrierOpacity = 0.8;

protected:
    // Puts the texts of the language in force; called on every app state notification.
    virtual void retranslate();
    AppState& appState() const { return _appState; }

private:
    void _activate(int index);

    AppState& _appState;
    bool _isWarning;
    bool _closeOnButton;
    QList<DialogButton> _buttonActions;
};

// Shows `errorText` in the error form with one "OK" button over a barrier that a click does not
// remove; completes when the dialog has closed.
QCoro::Task<void> showErrorDialog(QWidget* from, AppState& appState, QString errorText);
