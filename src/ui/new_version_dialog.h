#pragma once

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "backend/update_download.h"
#include "ui/kit/bevel_panel.h"

class AppState;
class DeploymentSettings;
class MyButton;
class MyButtonC;
class QLabel;
class UpdateProgressBar;

// The update dialog: "update.exe" in its title bar, the progress text and the 20-segment bar,
// and a cancel button. The close and cancel buttons break the download off; a click beside the
// dialog only hides it (the download goes on unseen and its installer is not started); an
// error that ends the download closes the dialog and shows the error dialog.
class NewVersionDialog : public BevelPanel {
    Q_OBJECT
public:
    // The dialog draws `download` (which may end before the dialog does).
    NewVersionDialog(AppState& appState, UpdateDownload* download, QWidget* parent = nullptr);

    // Opens the dialog over `from`'s window for the installer at `url` and completes when it
    // has closed. The download starts after the dialog's first frame; while one that a click
    // beside its dialog left running is still under way, the dialog shows that one instead.
    static QCoro::Task<void> show(QWidget* from, AppState& appState,
                                  const DeploymentSettings& settings, QString url);

    // "loading 42%..." in the language in force.
    static QString progressText(const AppState& appState, int percent);

    UpdateDownload* download() const { return _download; }
    QString progressLabelText() const;
    UpdateProgressBar* progressBar() const { return _bar; }
    MyButton* cancelButton() const { return _cancel; }
    MyButtonC* closeButton() const { return _close; }

    // Draws `percent` (what the download reports on every change).
    void showPercent(int percent);

    QSize sizeHint() const override;

    static inline const QString titleText = QStringLiteral("update.exe");
    static constexpr double barrierOpacity = 0.75;

Q_SIGNALS:
    // The first frame is on screen.
    void firstFrameShown();

private:
    void _cancelDownload();
    void _redraw();

    AppState& _appState;
    QPointer<UpdateDownload> _download;
    int _percent = 0;
    QWidget* _titleBar;
    QLabel* _logo;
    QLabel* _title;
    MyButtonC* _close;
    QLabel* _progress;
    UpdateProgressBar* _bar;
    MyButton* _cancel;
};
