#pragma once

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QString>
#include <memory>
#include <mutex>
#include <optional>

#include "backend/sftp_reader.h"
#include "platform/module_loader.h"
#include "platform/result.h"

// Reads one file from an SFTP server on a worker thread, since libssh blocks. The socket is
// connected here; the SSH part comes from the module talvo_sftp, opened at the first download.
// Every result is handed back as a signal on the thread that owns the object, in the order it
// happened.
class SftpFetch : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 defaultPort = SftpRequest::defaultPort;

    using Request = SftpRequest;

    // "host", "host:port", "[v6]" or "[v6]:port"; none when the port is not a number.
    static std::optional<std::pair<QString, quint16>> splitHostPort(const QString& text);

    explicit SftpFetch(QObject* parent = nullptr);
    // Breaks off the transfer and waits for the worker, which then ends at once.
    ~SftpFetch() override;

    // Starts the worker; call once.
    void start(Request request);
    // Closes the connection under the worker's feet; what it reports afterwards is moot.
    void abort();

Q_SIGNALS:
    void connected();                      // the TCP connection stands
    void sftpClientFailed(QString error);  // logged in, but no SFTP channel
    void sizeKnown(qint64 size);
    void chunkRead(QByteArray data, qint64 receivedSoFar);
    void streamError(QString error);  // reading the open file failed
    void failed(QString error);       // any other failure
    void finished();                  // the whole file was read
    // Always last, and always once: a fetch destroyed before its end was delivered reports it
    // from its destructor, so that whoever awaits it is never left waiting.
    void ended();

private:
    void _work(const Request& request);
    void _reportEnd();
    // The connected socket.
    [[nodiscard]] Result<int> _connect(const Request& request);
    template <typename F>
    void _post(F&& f) {
        QMetaObject::invokeMethod(this, std::forward<F>(f), Qt::QueuedConnection);
    }

    // Streams as it goes and is waited for by the destructor, so it is started on Worker's pool
    // rather than awaited through Worker::run.
    QFuture<void> _worker;
    std::mutex _mutex;
    int _socket = -1;  // ours; libssh works on a duplicate so that this one stays valid
    int _wake[2] = {-1, -1};
    bool _aborted = false;
    ModuleLoader _module;
    // ended() has been delivered (UI thread only).
    bool _endReported = false;
};
