#pragma once

#include <QWidget>

#include <qcoro/qcorotask.h>

class AppState;
class MyButtonC;
class QLabel;

// Explains what a key's traffic mask is: a dark-blue title bar with the title cut to one line
// and a close box, and the explanation below it. Its texts follow the language at once.
class SniSettingsInfoDialog : public QWidget {
    Q_OBJECT
public:
    explicit SniSettingsInfoDialog(AppState& appState, QWidget* parent = nullptr);

    using QWidget::show;
    // Clears the keyboard focus and opens the dialog from `from`'s window over a barrier that
    // closes it when clicked; completes when the dialog has closed.
    static QCoro::Task<void> show(QWidget* from, AppState& appState);

    MyButtonC* closeButton() const { return _close; }
    QString title() const { return _titleText; }
    QString description() const;

    QSize sizeHint() const override;

    static constexpr double barrierOpacity = 0.75;
    static inline const QString closePicture = QStringLiteral("assets/close.webp");

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _retranslate();
    void _elideTitle();

    AppState& _appState;
    QString _titleText;
    QLabel* _title;
    QLabel* _body;
    MyButtonC* _close;
};
