#pragma once

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

#include "backend/installer_signature.h"
#include "platform/http.h"
#include "platform/http_client.h"
#include "platform/safe_file.h"

class DeploymentSettings;
class SftpFetch;

// Downloads the installer to "update.exe" from the main address, the reserve host or the SFTP
// server, in that order, and runs it. The update dialog drives it and draws what it reports;
// everything here is reachable without a widget.
class UpdateDownload : public QObject {
    Q_OBJECT
public:
    static inline const QString localFileName = QStringLiteral("update.exe");
    static inline const QString fileNameTag = QStringLiteral("WINDOWS_TalvoVPN");
    static inline const QString remoteDirectory = QStringLiteral("/files/");
    static inline const QString sshUser = QStringLiteral("talvoapp");
    static inline const QString installerArgument = QStringLiteral("/s");
    static constexpr int segmentsInBar = 20;

    static inline const QString socketNotCreatedText =
        QStringLiteral("Error: ssh socket was not created");
    static inline const QString sftpClientNotCreatedText =
        QStringLiteral("Error: sftp client was not created");
    static inline const QString downloadErrorText = QStringLiteral("Download update file error: ");
    static inline const QString fileNotFoundText = QStringLiteral("Update file not found");
    static inline const QString exitCodeText =
        QStringLiteral("Error: run update failed. Exit code: ");
    static inline const QString runFailedText = QStringLiteral("Error: run update failed");
    static inline const QString unknownRunErrorText = QStringLiteral("Run update unknown error: ");
    static inline const QString closeFileErrorText = QStringLiteral("Close local file error");
    static inline const QString signatureErrorText =
        QStringLiteral("Error: the update file is not signed by the publisher");

    // The installer must pass the signature check of `settings.installerPublisher`.
    UpdateDownload(QString url, const DeploymentSettings& settings, QObject* parent = nullptr);
    // The same with another check of the downloaded file.
    UpdateDownload(QString url, const DeploymentSettings& settings,
                   InstallerSignature::Verifier verifier, QObject* parent = nullptr);
    ~UpdateDownload() override;

    QString url() const { return _url; }
    qint64 totalBytes() const { return _totalBytes; }
    qint64 receivedBytes() const { return _receivedBytes; }
    int downloadPercent() const { return percentOf(_receivedBytes, _totalBytes); }
    int segmentCount() const { return segmentsFor(downloadPercent()); }
    // False once the dialog has been closed, by a cancel or a click beside it.
    bool isShown() const { return _shown; }

    // received × 100 / total, truncated; 0 while the size is unknown.
    static int percentOf(qint64 received, qint64 total);
    // One segment for every started 5 %.
    static int segmentsFor(int percent);

    // The source order; started once after the dialog's first frame. Emits finished() at its end.
    QCoro::Task<> downloadUpdate();
    // One HTTPS download to update.exe; true on success. Failures go to the log file only. An
    // address that is not HTTPS, and a redirect that leaves HTTPS, are failures.
    QCoro::Task<bool> downloadUpdateHTTPS(QString address);
    // The SFTP download; ends in the installer run or in candel with an error text.
    QCoro::Task<> downloadUpdateSFTP(QString fileName);
    // Checks and runs update.exe, unless the dialog has been closed meanwhile.
    QCoro::Task<> runUpdate();
    // Breaks everything off and closes the dialog; a non-empty text is shown as an error.
    void candel(QString errorText = {});
    // The dialog was closed by a click beside it: the download goes on, unseen, and the
    // installer will not be started.
    void dismiss();
    // A dialog shows the download again (the user asked for the update once more): its
    // installer runs at the end after all. Nothing once it has been cancelled or has ended.
    void reshow();
    // Neither cancelled nor ended: what a second request for the update must show rather than
    // start another download into the same file.
    bool isRunning() const { return !_cancelled && !_ended; }

Q_SIGNALS:
    // totalBytes or receivedBytes changed.
    void changed();
    // The dialog must close; a non-empty text goes to an error dialog.
    void closeRequested(QString errorText);
    // The source order has ended, whatever the outcome.
    void finished();

private:
    QCoro::Task<> _downloadOrder();
    // Steps of the run after the dialog check; fails with the text to show.
    [[nodiscard]] QCoro::Task<Result<void>> _runInstaller();
    void _setProgress(qint64 received, qint64 total);
    void _onSftpChunk(const QByteArray& data, qint64 receivedSoFar);

    QString _url;
    std::optional<QString> _reserveDownloadUrl;
    std::optional<QString> _updateServerHost;
    std::optional<QString> _updateServerPrivateKey;
    std::optional<QString> _updateServerHostKey;
    InstallerSignature::Verifier _verifier;

    std::shared_ptr<HttpClient> _downloadClient = Http::client();
    bool _clientClosed = false;
    qint64 _totalBytes = 0;
    qint64 _receivedBytes = 0;
    std::unique_ptr<SftpFetch> _sftp;
    std::unique_ptr<SafeFile> _fileSink;
    bool _sinkCloseFailed = false;
    bool _sftpComplete = false;
    bool _shown = true;
    bool _cancelled = false;
    bool _ended = false;
    // The error of the last HTTPS source that had an address, the reserve host hidden.
    std::optional<QString> _lastSourceError;
    // Set by the destructor: nothing is reported any more.
    bool _destroying = false;
};
