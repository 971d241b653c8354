#include "ui/new_version_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <cmath>

#include "backend/update_download.h"
#include "models/app_state.h"
#include "ui/error_dialog.h"
#include "ui/kit/after_first_frame.h"
#include "ui/kit/app_fonts.h"
#include "ui/kit/kit_colors.h"
#include "ui/kit/my_button.h"
#include "ui/kit/my_button_c.h"
#include "ui/kit/pictures.h"
#include "ui/kit/size_factor.h"
#include "ui/navigator.h"
#include "ui/update_progress_bar.h"

namespace {

const QString logoPicture = QStringLiteral("assets/cyber_talvo.webp");

}  // namespace

NewVersionDialog::NewVersionDialog(AppState& appState, UpdateDownload* download, QWidget* parent)
    : BevelPanel(parent), _appState(appState), _download(download) {
    setAccessibleName(titleText);
    auto* column = new QVBoxLayout(this);
    const int line = std::max(1, scaledPixels(this, 0.003));
    column->setContentsMargins(2 * line, 2 * line, 2 * line, scaledPixels(this, 0.025));
    column->setSpacing(scaledPixels(this, 0.02));

    _titleBar = new QWidget(this);
    _titleBar->setAutoFillBackground(true);
    QPalette bar = _titleBar->palette();
    bar.setColor(QPalette::Window, KitColors::darkBlue);
    _titleBar->setPalette(bar);
    auto* titleRow = new QHBoxLayout(_titleBar);
    titleRow->setContentsMargins(scaledPixels(this, 0.012), scaledPixels(this, 0.008),
                                 scaledPixels(this, 0.008), scaledPixels(this, 0.008));
    _logo = new QLabel(_titleBar);
    const int logoSide = scaledPixels(this, 0.045);
    _logo->setFixedSize(logoSide, logoSide);
    _logo->setPixmap(loadPicture(logoPicture, QSize(logoSide, logoSide)));
    _logo->setAccessibleName(QStringLiteral("Talvo VPN"));
    _title = new QLabel(titleText, _titleBar);
    _title->setFont(AppFonts::talvo(sizeFactor(this) * 0.03));
    QPalette white = _title->palette();
    white.setColor(QPalette::WindowText, KitColors::white);
    _title->setPalette(white);
    _close = new MyButtonC(QStringLiteral("assets/close.webp"), true, QString(), _titleBar);
    titleRow->addWidget(_logo);
    titleRow->addWidget(_title, 1);
    titleRow->addWidget(_close);
    column->addWidget(_titleBar);

    _progress = new QLabel(this);
    _progress->setAlignment(Qt::AlignCenter);
    _progress->setFont(AppFonts::robotoMono(sizeFactor(this) * 0.03));
    column->addWidget(_progress);

    auto* barRow = new QHBoxLayout();
    barRow->setContentsMargins(scaledPixels(this, 0.03), 0, scaledPixels(this, 0.03), 0);
    _bar = new UpdateProgressBar(this);
    barRow->addWidget(_bar);
    column->addLayout(barRow);

    auto* buttonRow = new QHBoxLayout();
    buttonRow->setContentsMargins(scaledPixels(this, 0.03), 0, scaledPixels(this, 0.03), 0);
    _cancel = new MyButton(QString(), KitColors::grey, this);
    buttonRow->addWidget(_cancel);
    column->addLayout(buttonRow);

    connect(_close, &QAbstractButton::clicked, this, &NewVersionDialog::_cancelDownload);
    connect(_cancel, &QAbstractButton::clicked, this, &NewVersionDialog::_cancelDownload);
    connect(&_appState, &AppState::changed, this, &NewVersionDialog::_redraw);
    if (_download) {
        connect(_download, &UpdateDownload::changed, this, &NewVersionDialog::_redraw);
    }
    _redraw();
    afterFirstFrame(this, this, [this] { Q_EMIT firstFrameShown(); });
}

QString NewVersionDialog::progressText(const AppState& appState, int percent) {
    return appState.localeCustom().text(TextKey::loading) + QLatin1Char(' ') +
           QString::number(percent) + QStringLiteral("%...");
}

QString NewVersionDialog::progressLabelText() const {
    return _progress->text();
}

void NewVersionDialog::showPercent(int percent) {
    // Kept so that _redraw() can repeat the value once the download is gone.
    _percent = percent;
    _progress->setText(progressText(_appState, percent));
    _bar->setSegments(UpdateDownload::segmentsFor(percent));
}

void NewVersionDialog::_redraw() {
    _close->setAccessibleName(_appState.localeCustom().text(TextKey::close));
    _cancel->setLabel(_appState.localeCustom().text(TextKey::cancel));
    showPercent(_download ? _download->downloadPercent() : _percent);
}

void NewVersionDialog::_cancelDownload() {
    if (_download) {
        // The dialog stays open here; the closeRequested handler in show() closes it when the
        // download asks for that.
        _download->candel();
        return;
    }
    // The download has already ended (its installer ran); there is nothing left to break off.
    if (Navigator* navigator = Navigator::of(this)) {
        navigator->closeDialog(this);
    }
}

QSize NewVersionDialog::sizeHint() const {
    const double factor = sizeFactor(this);
    // Only the width follows the size factor, for example 600 pixels for a factor of 1000; the
    // height is what the layout needs.
    return {static_cast<int>(factor * 0.6), QWidget::sizeHint().height()};
}

namespace {

// The download that a click beside its dialog left running unseen, if any. It writes
// update.exe, so a second one must not start beside it.
UpdateDownload* runningDownload(QWidget* host) {
    for (UpdateDownload* download :
         host->findChildren<UpdateDownload*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (download->isRunning()) {
            return download;
        }
    }
    return nullptr;
}

}  // namespace

QCoro::Task<void> NewVersionDialog::show(QWidget* from, AppState& appState,
                                         const DeploymentSettings& settings, QString url) {
    Navigator* navigator = Navigator::of(from);
    if (!navigator) {
        co_return;
    }
    QPointer<QWidget> host = navigator->host();
    QPointer<UpdateDownload> download = runningDownload(host);
    const bool resumed = download;
    if (resumed) {
        // The user asks for the update again: the download under way is shown, and its
        // installer runs after all.
        download->reshow();
    } else {
        // The download belongs to the window, not to the dialog: a click beside the dialog
        // closes it while the download goes on unseen.
        download = new UpdateDownload(url, settings, host);
        UpdateDownload* raw = download;
        QObject::connect(download, &UpdateDownload::finished, download, &QObject::deleteLater);
        QObject::connect(download, &UpdateDownload::closeRequested, host,
                         [host, raw, &appState](const QString& errorText) {
                             // Whichever dialog shows the download now.
                             if (Navigator* nav = host ? Navigator::of(host) : nullptr) {
                                 for (QWidget* route : nav->routes()) {
                                     auto* shown = qobject_cast<NewVersionDialog*>(route);
                                     if (shown && shown->download() == raw) {
                                         nav->closeDialog(shown);
                                     }
                                 }
                             }
                             if (host && !errorText.isEmpty()) {
                                 showErrorDialog(host, appState, errorText);
                             }
                         });
    }
    auto* dialog = new NewVersionDialog(appState, download);
    if (!resumed) {
        QObject::connect(dialog, &NewVersionDialog::firstFrameShown, download,
                         [download] { download->downloadUpdate(); });
    }
    DialogOptions options;
    options.barrierDismissible = true;
    options.barrierOpacity = barrierOpacity;
    co_await navigator->showDialog(dialog, options);
    // Still shown as far as the download knows: the dialog went by a click beside it.
    if (download && download->isShown()) {
        download->dismiss();
    }
}
