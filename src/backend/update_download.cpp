#include "backend/update_download.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include "backend/sftp_fetch.h"
#include "core/deployment_settings.h"
#include "core/log.h"
#include "platform/console.h"
#include "platform/http.h"
#include "platform/signal_wait.h"
#include "platform/worker.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

bool isSuccess(int status) {
    return status >= 200 && status <= 299;
}

bool isHttpsAddress(const QUrl& url) {
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

}  // namespace

UpdateDownload::UpdateDownload(QString url, const DeploymentSettings& settings, QObject* parent)
    : UpdateDownload(std::move(url), settings,
                     InstallerSignature(settings.installerPublisher).verifier(), parent) {}

// The values needed are copied out of the settings, so the reference has to last only for this
// call.
UpdateDownload::UpdateDownload(QString url, const DeploymentSettings& settings,
                               InstallerSignature::Verifier verifier, QObject* parent)
    : QObject(parent),
      _url(std::move(url)),
      _reserveDownloadUrl(settings.reserveDownloadUrl),
      _updateServerHost(settings.updateServerHost),
      _updateServerPrivateKey(settings.updateServerPrivateKey),
      _updateServerHostKey(settings.updateServerHostKey),
      _verifier(std::move(verifier)) {}

UpdateDownload::~UpdateDownload() {
    // A transfer under way ends now rather than with the client, and an SFTP fetch stops. The
    // sequence waiting on either resumes once this object's children go, where a QPointer to it
    // already reads null: it stops there and its frames are freed. Marked given up in case it
    // is resumed sooner.
    _cancelled = true;
    _clientClosed = true;
    // A QPointer still points here until the QObject base is destroyed, so a sequence resumed
    // during this destructor is stopped by this flag instead.
    _destroying = true;
    _downloadClient->abort();
    // The fetch reports its end as it goes, while this object's members are all still there.
    _sftp.reset();
}

// 50 of 200 bytes give 25. An unknown total arrives as -1 and gives 0, which also avoids a
// division by zero.
int UpdateDownload::percentOf(qint64 received, qint64 total) {
    if (total <= 0) {
        return 0;
    }
    return static_cast<int>(received * 100 / total);
}

// Adding 4 rounds up: 1 to 5 % give 1 segment, 6 % gives 10 / 5 = 2, 100 % gives 104 / 5 = 20. The
// cap holds when more arrives than was announced.
int UpdateDownload::segmentsFor(int percent) {
    if (percent <= 0) {
        return 0;
    }
    return std::min(segmentsInBar, (percent + 4) / 5);
}

void UpdateDownload::_setProgress(qint64 received, qint64 total) {
    _totalBytes = total;
    _receivedBytes = received;
    Q_EMIT changed();
}

// Leaves _cancelled alone, so the transfer runs on. The cleared flag keeps the installer from
// starting and candel() from emitting closeRequested().
void UpdateDownload::dismiss() {
    _shown = false;
}

void UpdateDownload::reshow() {
    if (isRunning()) {
        _shown = true;
    }
}

QCoro::Task<> UpdateDownload::downloadUpdate() {
    QPointer<UpdateDownload> self(this);
    co_await _downloadOrder();
    if (self && !_destroying) {
        _ended = true;
        Q_EMIT finished();
    }
}

QCoro::Task<> UpdateDownload::_downloadOrder() {
    QPointer<UpdateDownload> self(this);
    const bool fromMain = co_await downloadUpdateHTTPS(_url);
    if (fromMain) {
        if (self) {
            co_await runUpdate();
        }
        co_return;
    }
    // False also comes back when this object went during the transfer, so self is tested before
    // the member.
    if (!self || _cancelled) {
        co_return;
    }
    // Everything from the tag to the end of the address is the file name, and the other two
    // sources are asked for that same name.
    const qsizetype tag = _url.indexOf(fileNameTag);
    if (tag < 0) {
        // Without a file name the other sources have nothing to ask for.
        candel(downloadErrorText + QStringLiteral("the download address names no installer file"));
        co_return;
    }
    const QString fileName = _url.mid(tag);

    // Stays empty when no reserve is configured; the call below then logs that and returns false,
    // which leads on to SFTP.
    QString reserveAddress;
    if (_reserveDownloadUrl) {
        reserveAddress = *_reserveDownloadUrl;
        // The setting may come with or without its trailing slash; without one, the last path part
        // and the file name would run together.
        if (!reserveAddress.endsWith(QLatin1Char('/'))) {
            reserveAddress += QLatin1Char('/');
        }
        reserveAddress += fileName;
    }
    const bool fromReserve = co_await downloadUpdateHTTPS(reserveAddress);
    if (fromReserve) {
        if (self) {
            co_await runUpdate();
        }
        co_return;
    }
    if (!self || _cancelled) {
        co_return;
    }
    co_await downloadUpdateSFTP(fileName);
}

QCoro::Task<bool> UpdateDownload::downloadUpdateHTTPS(QString address) {
    QPointer<UpdateDownload> self(this);
    const QString which = address == _url ? QStringLiteral("main") : QStringLiteral("reserve");
    QString error;
    const QUrl url(address);
    if (address.isEmpty()) {
        error = QStringLiteral("no address is configured");
    } else if (!isHttpsAddress(url)) {
        // Only the signature check would stop an installer fetched in the clear, and a data:
        // address would only wait: refused before anything is asked or update.exe is touched.
        error = QStringLiteral("the address is not HTTPS");
    } else if (_clientClosed) {
        error = QStringLiteral("the HTTP client is closed");
    } else {
        // The file takes update.exe's place only once the whole answer is in it.
        SafeFile file(localFileName, {.replaceLink = true});
        if (!file.open()) {
            error = file.errorString();
        } else {
            QString writeError;
            qint64 received = 0;
            // Every arrival is a progress report.
            const auto onChunk = [this, &file, &writeError,
                                  &received](const HttpClient::Chunk& chunk) {
                if (!isSuccess(chunk.status) || !writeError.isEmpty()) {
                    return true;
                }
                if (!file.write(chunk.data)) {
                    writeError = file.errorString();
                    return false;
                }
                received += chunk.data.size();
                // A compressed answer's length says nothing about the bytes that arrive.
                const QByteArray encoding = chunk.contentEncoding.trimmed().toLower();
                const bool compressed =
                    encoding == "gzip" || encoding == "deflate" || encoding == "compress";
                _setProgress(received, compressed ? -1 : chunk.contentLength);
                return true;
            };
            HttpRequest request{url};
            // A redirect that leaves HTTPS is refused like such an address.
            request.httpsOnly = true;
            // Held for the transfer: the client ends it when this object goes.
            const std::shared_ptr<HttpClient> client = _downloadClient;
            const Result<int> transfer = co_await client->download(this, request, onChunk);
            if (!self) {
                co_return false;
            }
            if (!writeError.isEmpty()) {
                error = QStringLiteral("cannot write ") + localFileName + QStringLiteral(": ") +
                        writeError;
            } else if (!transfer) {
                error = transfer.error().text;
            } else if (!isSuccess(transfer.value())) {
                error = QStringLiteral("status %1").arg(transfer.value());
            } else if (!file.commit()) {
                error = QStringLiteral("cannot write ") + localFileName + QStringLiteral(": ") +
                        file.errorString();
            }
        }
    }
    if (error.isEmpty()) {
        co_return true;
    }
    if (_reserveDownloadUrl) {
        const QString reserveHost = QUrl(*_reserveDownloadUrl).host();
        if (!reserveHost.isEmpty()) {
            error.replace(reserveHost, QStringLiteral("reserve"));
        }
    }
    Log::log(QStringLiteral("Download update from ") + which + QStringLiteral(" domain error: ") +
             error);
    if (!address.isEmpty()) {
        _lastSourceError = error;
    }
    co_return false;
}

QCoro::Task<> UpdateDownload::downloadUpdateSFTP(QString fileName) {
    QPointer<UpdateDownload> self(this);
    const auto hostPort =
        _updateServerHost ? SftpFetch::splitHostPort(*_updateServerHost) : std::nullopt;
    if (!hostPort) {
        // No SFTP server to try: the last source that was really asked says what went wrong.
        Log::log(QStringLiteral("Download update by SFTP error: no server is configured"));
        candel(_lastSourceError ? downloadErrorText + *_lastSourceError : socketNotCreatedText);
        co_return;
    }

    _sftpComplete = false;
    _sftp = std::make_unique<SftpFetch>();
    SftpFetch* fetch = _sftp.get();
    connect(fetch, &SftpFetch::connected, this, [this] {
        if (_cancelled) {
            return;
        }
        _fileSink =
            std::make_unique<SafeFile>(localFileName, SafeFile::Options{.replaceLink = true});
        // A failure shows when the transfer ends.
        (void)_fileSink->open();
    });
    connect(fetch, &SftpFetch::sizeKnown, this, [this](qint64 size) {
        if (!_cancelled) {
            _totalBytes = size;
        }
    });
    connect(fetch, &SftpFetch::chunkRead, this, &UpdateDownload::_onSftpChunk);
    connect(fetch, &SftpFetch::streamError, this, [this](const QString& error) {
        if (_cancelled) {
            return;
        }
        qCInfo(talvoBackend).noquote() << QStringLiteral("onError: ") + error;
        candel(downloadErrorText + error);
    });
    connect(fetch, &SftpFetch::failed, this, [this](const QString& error) {
        if (_cancelled) {
            return;
        }
        qCInfo(talvoBackend).noquote() << QStringLiteral("SFTP ERROR: ") + error;
        candel(downloadErrorText + error);
    });
    connect(fetch, &SftpFetch::sftpClientFailed, this, [this](const QString& error) {
        if (_cancelled) {
            return;
        }
        qCInfo(talvoBackend).noquote() << QStringLiteral("SFTP ERROR: ") + error;
        candel(sftpClientNotCreatedText);
    });
    connect(fetch, &SftpFetch::finished, this, [this] { _sftpComplete = !_cancelled; });

    SftpFetch::Request request;
    request.host = hostPort->first;
    request.port = hostPort->second;
    request.user = sshUser;
    request.privateKey = _updateServerPrivateKey.value_or(QString()).toUtf8();
    request.hostKey = _updateServerHostKey.value_or(QString());
    request.remotePath = remoteDirectory + fileName;
    fetch->start(std::move(request));
    co_await SignalWait(this, fetch, &SftpFetch::ended);
    if (!self || _destroying) {
        co_return;
    }
    // The worker is done; the object goes once its last signal has been delivered.
    _sftp.release()->deleteLater();

    if (!_sftpComplete || _cancelled) {
        co_return;
    }
    // A dialog closed by a click beside it means the user did not wait for the installer.
    const bool runAfterwards = _shown;
    candel();
    if (_sinkCloseFailed || !runAfterwards) {
        co_return;
    }
    const Result<void> run = co_await _runInstaller();
    if (self && !run) {
        // The dialog is gone by now, so the text only goes to the log file.
        Log::log(QStringLiteral("Run update error: ") + run.error().text);
        candel(run.error().text);
    }
}

void UpdateDownload::_onSftpChunk(const QByteArray& data, qint64 receivedSoFar) {
    if (_cancelled) {
        return;
    }
    _receivedBytes = receivedSoFar;
    Q_EMIT changed();
    // A failed write shows when the transfer ends, as with a disk that filled up.
    if (_fileSink) {
        _fileSink->write(data);
    }
}

QCoro::Task<> UpdateDownload::runUpdate() {
    QPointer<UpdateDownload> self(this);
    if (!_shown) {
        co_return;
    }
    const Result<void> run = co_await _runInstaller();
    if (self && !run) {
        candel(run.error().text);
    }
}

QCoro::Task<Result<void>> UpdateDownload::_runInstaller() {
    QPointer<UpdateDownload> self(this);
    const QString path = QDir::current().absoluteFilePath(localFileName);
    if (!QFileInfo::exists(path)) {
        co_return failure(fileNotFoundText);
    }
    const InstallerSignature::Verifier verifier = _verifier;
    // Made outside the co_await: g++ 12 destroys a lambda's captures twice when the lambda is a
    // temporary of the awaited expression.
    auto check = [verifier, path] { return verifier(path); };
    const Result<void> verdict = co_await Worker::run(std::move(check));
    if (!self) {
        // Nobody is left to tell.
        co_return Result<void>{};
    }
    if (!verdict) {
        Log::log(QStringLiteral("Update file signature check failed: ") + verdict.error().text);
        co_return failure(signatureErrorText);
    }

    QProcess process;
    process.setProgram(path);
    process.setArguments({installerArgument});
#ifdef Q_OS_WIN
    process.setCreateProcessArgumentsModifier(
        [](QProcess::CreateProcessArguments* args) { args->flags |= CREATE_NO_WINDOW; });
#else
    // A download is not executable here; Windows has no such mark.
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
#endif
    process.start();
    // The state says both whether it started and whether it ended; no time limit is set.
    while (process.state() != QProcess::NotRunning) {
        co_await SignalWait(&process, &process, &QProcess::stateChanged);
    }
    const QByteArray errors = process.readAllStandardError();
    if (process.error() == QProcess::FailedToStart ||
        process.exitStatus() != QProcess::NormalExit) {
        co_return failure(unknownRunErrorText + process.errorString());
    }
    if (process.exitCode() != 0) {
        co_return failure(exitCodeText + QString::number(process.exitCode()));
    }
    if (!errors.isEmpty()) {
        co_return failure(runFailedText);
    }
    co_return Result<void>{};
}

void UpdateDownload::candel(QString errorText) {
    _cancelled = true;
    _clientClosed = true;
    _downloadClient->abort();
    if (_sftp) {
        _sftp->abort();
    }
    if (_fileSink) {
        // Only a finished transfer takes update.exe's place; a broken one leaves nothing.
        const bool failed = _sftpComplete ? !_fileSink->commit() : _fileSink->failed();
        _fileSink.reset();
        if (failed) {
            _sinkCloseFailed = true;
            errorText = closeFileErrorText;
        }
    }
    if (_shown) {
        _shown = false;
        Q_EMIT closeRequested(errorText);
    }
}
