/*
 * Runs one SFTP download on a worker and reports it through signals posted to the object's thread.
 * start() makes the wake pipe and launches _work(), which connects the socket, resolves the reader
 * from the module, lets it stream and posts the outcome, with ended() last. abort() may come from
 * another thread: `_mutex` guards `_socket` and `_aborted`, the shutdown breaks off a running
 * transfer and the pipe wakes a connection attempt that is still waiting.
 */
#include "backend/sftp_fetch.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QRegularExpression>
#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/worker.h"

std::optional<std::pair<QString, quint16>> SftpFetch::splitHostPort(const QString& value) {
    const QString t = value.trimmed();
    QString host = t;
    QString port;
    // Brackets separate an IPv6 address from its port: "[::1]:2222" gives "::1" and 2222. Anything
    // but a colon after the bracket is refused.
    if (t.startsWith(QLatin1Char('['))) {
        const qsizetype close = t.indexOf(QLatin1Char(']'));
        if (close < 0) {
            return std::nullopt;
        }
        host = t.mid(1, close - 1);
        const QString rest = t.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':'))) {
                return std::nullopt;
            }
            port = rest.mid(1);
        }
    } else if (t.count(QLatin1Char(':')) == 1) {
        host = t.section(QLatin1Char(':'), 0, 0);
        port = t.section(QLatin1Char(':'), 1);
    }
    if (host.isEmpty()) {
        return std::nullopt;
    }
    // "host:" counts as having no port and gets 22 as well.
    if (port.isEmpty()) {
        return std::make_pair(host, defaultPort);
    }
    bool ok = false;
    const uint number = port.toUInt(&ok);
    if (!ok || number == 0 || number > 65535) {
        return std::nullopt;
    }
    return std::make_pair(host, quint16(number));
}

SftpFetch::SftpFetch(QObject* parent) : QObject(parent), _module(QStringLiteral("talvo_sftp")) {}

SftpFetch::~SftpFetch() {
    // The order matters: the worker may be polling the pipe and posting to this object, so it must
    // have ended before the pipe is closed and the members go.
    abort();
    _worker.waitForFinished();
    for (int fd : _wake) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    // What the worker posted goes with this object; its end is reported here instead.
    _reportEnd();
}

void SftpFetch::_reportEnd() {
    // The exchange gives the old value, so only the first call emits.
    if (!std::exchange(_endReported, true)) {
        Q_EMIT ended();
    }
}

void SftpFetch::start(Request request) {
    if (::pipe2(_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        // Posted rather than emitted, so that the caller hears of it after start() has returned.
        // The text is taken at once, before another call can change errno.
        _post([this, error = QString::fromLocal8Bit(std::strerror(errno))] {
            Q_EMIT failed(error);
            _reportEnd();
        });
        return;
    }
    _worker = Worker::start([this, request = std::move(request)] { _work(request); });
}

void SftpFetch::abort() {
    // Held during the shutdown, so that the worker cannot close the descriptor meanwhile and have
    // its number reused by another file.
    std::lock_guard lock(_mutex);
    _aborted = true;
    if (_socket >= 0) {
        ::shutdown(_socket, SHUT_RDWR);
    }
    // Nobody reads this byte, so the pipe stays readable and a poll that begins later also wakes
    // at once. The pipe does not block, so repeated calls cannot hang here while holding the lock.
    if (_wake[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write(_wake[1], &byte, 1);
    }
}

Result<int> SftpFetch::_connect(const Request& request) {
    QString error;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int resolved =
        ::getaddrinfo(request.host.toUtf8().constData(),
                      QByteArray::number(request.port).constData(), &hints, &found);
    if (resolved != 0) {
        return failure(QString::fromLocal8Bit(::gai_strerror(resolved)));
    }
    std::unique_ptr<addrinfo, void (*)(addrinfo*)> owned(found, ::freeaddrinfo);
    // Tries the addresses in the resolver's order. If none accepts, the error of the last one is
    // reported.
    for (addrinfo* a = found; a; a = a->ai_next) {
        const int fd =
            ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) {
            error = QString::fromLocal8Bit(std::strerror(errno));
            continue;
        }
        {
            // Checking the flag and publishing the socket under one lock leaves no gap: abort()
            // either is seen here or finds the descriptor to shut down.
            std::lock_guard lock(_mutex);
            if (_aborted) {
                ::close(fd);
                return failure(QStringLiteral("cancelled"));
            }
            _socket = fd;
        }
        int result = ::connect(fd, a->ai_addr, a->ai_addrlen);
        if (result != 0 && errno == EINPROGRESS) {
            // No time limit of our own; a cancel wakes the wait through the pipe.
            pollfd waits[2] = {{fd, POLLOUT, 0}, {_wake[0], POLLIN, 0}};
            while (::poll(waits, 2, -1) < 0 && errno == EINTR) {
            }
            // poll() only tells that the attempt is over; SO_ERROR tells how it ended.
            int soError = 0;
            socklen_t length = sizeof soError;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &length);
            // A cancel outranks even a connection that has just succeeded. The loop then moves on,
            // and a further address stops at the `_aborted` check.
            if (waits[1].revents) {
                soError = ECANCELED;
            } else if (soError == 0 && !(waits[0].revents & POLLOUT)) {
                soError = ECONNREFUSED;
            }
            // Puts the result in the form of a plain connect(), so that the code below handles
            // both cases alike.
            errno = soError;
            result = soError == 0 ? 0 : -1;
        }
        // Non-blocking mode served only the cancellable wait. The flag is shared with duplicates,
        // so the reader's copy becomes blocking too.
        if (result == 0) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            return fd;
        }
        error = QString::fromLocal8Bit(std::strerror(errno));
        std::lock_guard lock(_mutex);
        _socket = -1;
        ::close(fd);
    }
    return failure(error);
}

void SftpFetch::_work(const Request& request) {
    const Result<int> socket = _connect(request);
    if (!socket) {
        _post([this, error = socket.error().text] {
            Q_EMIT failed(error);
            _reportEnd();
        });
        return;
    }
    const int fd = socket.value();
    // Queued calls keep their order, so connected() arrives before anything the reader reports.
    _post([this] { Q_EMIT connected(); });

    // libssh is opened only now, for the first SFTP download of the run.
    const auto create = _module.resolveAs<CreateSftpReaderFunction>(createSftpReaderSymbol);
    if (!create) {
        // Does not return, so that the socket is still closed and ended() still posted below.
        _post([this, error = create.error().text] { Q_EMIT failed(error); });
    } else {
        const std::unique_ptr<SftpReader> reader(create.value()());
        SftpReader::Progress progress;
        // These callbacks run on the worker and only post, so the signals are emitted on the
        // object's thread.
        progress.sizeKnown = [this](qint64 size) {
            _post([this, size] { Q_EMIT sizeKnown(size); });
        };
        progress.chunkRead = [this](QByteArray data, qint64 received) {
            _post([this, data = std::move(data), received] { Q_EMIT chunkRead(data, received); });
        };
        const Result<void> outcome = reader->read(fd, request, progress);
        if (outcome) {
            _post([this] { Q_EMIT finished(); });
        } else {
            _post([this, error = outcome.error()] {
                if (error.kind == ErrorKind::sftpSession) {
                    Q_EMIT sftpClientFailed(error.text);
                } else if (error.kind == ErrorKind::interrupted) {
                    Q_EMIT streamError(error.text);
                } else {
                    Q_EMIT failed(error.text);
                }
            });
        }
    }
    {
        // `_socket` is cleared and the descriptor closed under one lock, so that a late abort()
        // finds -1 and not a stale number.
        std::lock_guard lock(_mutex);
        _socket = -1;
        ::close(fd);
    }
    _post([this] { _reportEnd(); });
}
