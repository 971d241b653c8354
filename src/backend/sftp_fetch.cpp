#include "backend/sftp_fetch.h"

#include <fcntl.h>
#include <libssh/libssh.h>
#include <libssh/sftp.h>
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

namespace {

// Fits every OpenSSH server's read limit, so a short read normally means the end of the file;
// several reads stay in flight so that a distant server is not waited for chunk by chunk.
constexpr uint32_t chunkSize = 32768;
constexpr size_t readsInFlight = 16;

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};
struct SftpClientFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};
struct StreamFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string text(const QString& s) {
    return s.toStdString();
}

struct ExpectedHostKey {
    ssh_key key = nullptr;  // the whole key, or
    QString fingerprint;    // its "SHA256:..." fingerprint
    ~ExpectedHostKey() { ssh_key_free(key); }
};

void parseHostKey(const QString& configured, ExpectedHostKey& out) {
    const QString trimmed = configured.trimmed();
    if (trimmed.startsWith(QLatin1String("SHA256:"))) {
        out.fingerprint = trimmed;
        return;
    }
    // A .pub line is "type base64 [comment]"; a known_hosts line has host names before it.
    const QStringList words = trimmed.split(QRegularExpression(QStringLiteral("\\s+")));
    for (qsizetype i = 0; i + 1 < words.size(); ++i) {
        const ssh_keytypes_e type = ssh_key_type_from_name(words[i].toLatin1().constData());
        if (type != SSH_KEYTYPE_UNKNOWN &&
            ssh_pki_import_pubkey_base64(words[i + 1].toLatin1().constData(), type, &out.key) ==
                SSH_OK) {
            return;
        }
    }
    throw Failure("the configured host key cannot be read");
}

// The host key algorithms that make the server show the pinned key.
std::string hostKeyAlgorithms(ssh_key key) {
    const ssh_keytypes_e type = ssh_key_type(key);
    if (type == SSH_KEYTYPE_RSA) {
        return "rsa-sha2-512,rsa-sha2-256";
    }
    const char* name = ssh_key_type_to_char(type);
    return name ? name : "";
}

void checkHostKey(ssh_session session, const ExpectedHostKey& expected) {
    ssh_key server = nullptr;
    if (ssh_get_server_publickey(session, &server) != SSH_OK) {
        throw Failure("the server showed no host key");
    }
    std::unique_ptr<ssh_key_struct, void (*)(ssh_key)> owned(server, ssh_key_free);
    bool matches = false;
    if (expected.key) {
        matches = ssh_key_type(server) == ssh_key_type(expected.key) &&
                  ssh_key_cmp(server, expected.key, SSH_KEY_CMP_PUBLIC) == 0;
    } else {
        unsigned char* hash = nullptr;
        size_t length = 0;
        if (ssh_get_publickey_hash(server, SSH_PUBLICKEY_HASH_SHA256, &hash, &length) == 0) {
            const QByteArray digest(reinterpret_cast<const char*>(hash), qsizetype(length));
            ssh_clean_pubkey_hash(&hash);
            matches = QStringLiteral("SHA256:") +
                          QString::fromLatin1(digest.toBase64(QByteArray::OmitTrailingEquals)) ==
                      expected.fingerprint;
        }
    }
    if (!matches) {
        throw Failure("the server's host key does not match the expected key");
    }
}

}  // namespace

std::optional<std::pair<QString, quint16>> SftpFetch::splitHostPort(const QString& value) {
    const QString t = value.trimmed();
    QString host = t;
    QString port;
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

SftpFetch::SftpFetch(QObject* parent) : QObject(parent) {}

SftpFetch::~SftpFetch() {
    abort();
    if (_worker) {
        _worker->wait();
    }
    for (int fd : _wake) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    // What the worker posted goes with this object; its end is reported here instead.
    _reportEnd();
}

void SftpFetch::_reportEnd() {
    if (!std::exchange(_endReported, true)) {
        Q_EMIT ended();
    }
}

void SftpFetch::start(Request request) {
    if (::pipe2(_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        _post([this, error = QString::fromLocal8Bit(std::strerror(errno))] {
            Q_EMIT failed(error);
            _reportEnd();
        });
        return;
    }
    _worker.reset(QThread::create([this, request = std::move(request)] { _work(request); }));
    _worker->start();
}

void SftpFetch::abort() {
    std::lock_guard lock(_mutex);
    _aborted = true;
    if (_socket >= 0) {
        ::shutdown(_socket, SHUT_RDWR);
    }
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
        return Result<int>::failure(QString::fromLocal8Bit(::gai_strerror(resolved)));
    }
    std::unique_ptr<addrinfo, void (*)(addrinfo*)> owned(found, ::freeaddrinfo);
    for (addrinfo* a = found; a; a = a->ai_next) {
        const int fd =
            ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) {
            error = QString::fromLocal8Bit(std::strerror(errno));
            continue;
        }
        {
            std::lock_guard lock(_mutex);
            if (_aborted) {
                ::close(fd);
                return Result<int>::failure(QStringLiteral("cancelled"));
            }
            _socket = fd;
        }
        int result = ::connect(fd, a->ai_addr, a->ai_addrlen);
        if (result != 0 && errno == EINPROGRESS) {
            // No time limit of our own; a cancel wakes the wait through the pipe.
            pollfd waits[2] = {{fd, POLLOUT, 0}, {_wake[0], POLLIN, 0}};
            while (::poll(waits, 2, -1) < 0 && errno == EINTR) {
            }
            int soError = 0;
            socklen_t length = sizeof soError;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &length);
            if (waits[1].revents) {
                soError = ECANCELED;
            } else if (soError == 0 && !(waits[0].revents & POLLOUT)) {
                soError = ECONNREFUSED;
            }
            errno = soError;
            result = soError == 0 ? 0 : -1;
        }
        if (result == 0) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            return Result<int>::success(fd);
        }
        error = QString::fromLocal8Bit(std::strerror(errno));
        std::lock_guard lock(_mutex);
        _socket = -1;
        ::close(fd);
    }
    return Result<int>::failure(error);
}

void SftpFetch::_work(const Request& request) {
    const Result<int> socket = _connect(request);
    if (!socket) {
        _post([this, error = socket.error()] {
            Q_EMIT failed(error);
            _reportEnd();
        });
        return;
    }
    const int fd = socket.value();
    _post([this] { Q_EMIT connected(); });

    ssh_key privateKey = nullptr;
    ssh_session session = nullptr;
    sftp_session sftp = nullptr;
    sftp_file file = nullptr;
    int sshFd = ::dup(fd);
    auto sshError = [&session](const char* what) {
        return std::string(what) + ": " + (session ? ssh_get_error(session) : "");
    };

    try {
        if (ssh_pki_import_privkey_base64(request.privateKey.constData(), nullptr, nullptr, nullptr,
                                          &privateKey) != SSH_OK) {
            throw Failure("the private key cannot be read");
        }
        ExpectedHostKey expected;
        parseHostKey(request.hostKey, expected);

        session = ssh_new();
        if (!session || sshFd < 0) {
            throw Failure("no SSH session");
        }
        const bool no = false;
        const std::string host = text(request.host);
        const std::string user = text(request.user);
        ssh_options_set(session, SSH_OPTIONS_PROCESS_CONFIG, &no);
        ssh_options_set(session, SSH_OPTIONS_HOST, host.c_str());
        ssh_options_set(session, SSH_OPTIONS_USER, user.c_str());
        if (expected.key) {
            const std::string algorithms = hostKeyAlgorithms(expected.key);
            ssh_options_set(session, SSH_OPTIONS_HOSTKEYS, algorithms.c_str());
        }
        ssh_options_set(session, SSH_OPTIONS_FD, &sshFd);
        sshFd = -1;  // from here on libssh closes it
        if (ssh_connect(session) != SSH_OK) {
            throw Failure(sshError("SSH connection failed"));
        }
        checkHostKey(session, expected);
        if (ssh_userauth_publickey(session, nullptr, privateKey) != SSH_AUTH_SUCCESS) {
            throw Failure(sshError("public key login failed"));
        }

        sftp = sftp_new(session);
        if (!sftp || sftp_init(sftp) != SSH_OK) {
            throw SftpClientFailure(sshError("SFTP channel failed"));
        }
        const std::string path = text(request.remotePath);
        auto open = [&] {
            file = sftp_open(sftp, path.c_str(), O_RDONLY, 0);
            if (!file) {
                throw Failure(sshError(("cannot open " + path).c_str()));
            }
        };
        open();
        if (sftp_attributes attributes = sftp_fstat(file)) {
            if (attributes->flags & SSH_FILEXFER_ATTR_SIZE) {
                const qint64 size = qint64(attributes->size);
                _post([this, size] { Q_EMIT sizeKnown(size); });
            }
            sftp_attributes_free(attributes);
        }

        qint64 received = 0;
        std::deque<int> pending;
        std::vector<char> buffer(chunkSize);
        auto drain = [&] {
            for (int id : pending) {
                sftp_async_read(file, buffer.data(), chunkSize, id);
            }
            pending.clear();
        };
        for (;;) {
            while (pending.size() < readsInFlight) {
                const int id = sftp_async_read_begin(file, chunkSize);
                if (id < 0) {
                    throw StreamFailure(sshError("read request failed"));
                }
                pending.push_back(id);
            }
            const int id = pending.front();
            pending.pop_front();
            const int n = sftp_async_read(file, buffer.data(), chunkSize, id);
            if (n < 0) {
                throw StreamFailure(sshError("read failed"));
            }
            if (n == 0) {
                drain();
                break;
            }
            received += n;
            _post([this, data = QByteArray(buffer.data(), n), received] {
                Q_EMIT chunkRead(data, received);
            });
            if (uint32_t(n) < chunkSize) {
                // The reads behind this one asked for the wrong places; start again after it
                // with a fresh handle, whose end-of-file mark is not set by them.
                drain();
                sftp_close(file);
                file = nullptr;
                open();
                if (sftp_seek64(file, uint64_t(received)) != 0) {
                    throw StreamFailure(sshError("seek failed"));
                }
            }
        }
        _post([this] { Q_EMIT finished(); });
    } catch (const SftpClientFailure& e) {
        _post([this, error = QString::fromStdString(e.what())] { Q_EMIT sftpClientFailed(error); });
    } catch (const StreamFailure& e) {
        _post([this, error = QString::fromStdString(e.what())] { Q_EMIT streamError(error); });
    } catch (const std::exception& e) {
        _post([this, error = QString::fromStdString(e.what())] { Q_EMIT failed(error); });
    }

    if (file) {
        sftp_close(file);
    }
    if (sftp) {
        sftp_free(sftp);
    }
    if (session) {
        ssh_disconnect(session);
        ssh_free(session);
    }
    if (sshFd >= 0) {
        ::close(sshFd);
    }
    ssh_key_free(privateKey);
    {
        std::lock_guard lock(_mutex);
        _socket = -1;
        ::close(fd);
    }
    _post([this] { _reportEnd(); });
}
