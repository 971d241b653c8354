/*
 * Streams one remote file through libssh over a socket that is already connected. read() parses
 * both keys, connects, compares the server's host key with the pinned one, logs in, opens the file
 * and passes its chunks to the progress callbacks in file order. Helpers report trouble by
 * throwing; read() turns the exception type into the ErrorKind of its result and then releases
 * whatever handles exist. The host key check has to stay between connecting and logging in.
 */
#include "backend/libssh_sftp_reader.h"

#include <fcntl.h>
#include <libssh/libssh.h>
#include <libssh/sftp.h>
#include <unistd.h>

#include <QRegularExpression>
#include <QStringList>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Fits every OpenSSH server's read limit, so a short read normally means the end of the file;
// several reads stay in flight so that a distant server is not waited for chunk by chunk.
constexpr uint32_t chunkSize = 32768;
// At 32768 bytes each, up to 524288 bytes are on request at a time.
constexpr size_t readsInFlight = 16;

// The three exception types differ only in the ErrorKind that read() maps them to; this one ends
// as a failure without a special kind.
struct GeneralFailure : std::runtime_error {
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

// After parseHostKey() succeeds, exactly one of the two is set. It is filled through a reference
// because a copy would free the same key twice.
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
    // Tries each neighbouring pair of words as type and key. In "example.org ssh-ed25519 AAAA..."
    // the host name is no key type, so the pair at i = 1 is taken; a .pub line already matches at
    // i = 0.
    for (qsizetype i = 0; i + 1 < words.size(); ++i) {
        const ssh_keytypes_e type = ssh_key_type_from_name(words[i].toLatin1().constData());
        if (type != SSH_KEYTYPE_UNKNOWN &&
            ssh_pki_import_pubkey_base64(words[i + 1].toLatin1().constData(), type, &out.key) ==
                SSH_OK) {
            return;
        }
    }
    // An empty setting ends here too: it splits into a single word and the loop never runs. A
    // missing pin is thus an error and not a wildcard.
    throw GeneralFailure("the configured host key cannot be read");
}

// The host key algorithms that make the server show the pinned key.
std::string hostKeyAlgorithms(ssh_key key) {
    const ssh_keytypes_e type = ssh_key_type(key);
    // The key type of RSA is called "ssh-rsa", but the SHA-2 signatures made with it have
    // algorithm names of their own. For other types the name of the key type is used, such as
    // "ssh-ed25519".
    if (type == SSH_KEYTYPE_RSA) {
        return "rsa-sha2-512,rsa-sha2-256";
    }
    const char* name = ssh_key_type_to_char(type);
    return name ? name : "";
}

void checkHostKey(ssh_session session, const ExpectedHostKey& expected) {
    ssh_key server = nullptr;
    if (ssh_get_server_publickey(session, &server) != SSH_OK) {
        throw GeneralFailure("the server showed no host key");
    }
    // Frees the server's key on the throwing path as well.
    std::unique_ptr<ssh_key_struct, void (*)(ssh_key)> owned(server, ssh_key_free);
    // Stays false when the hash cannot be made, so that failure refuses the server.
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
            // OpenSSH prints fingerprints without base64 padding: the 32 bytes of a SHA-256 give
            // 43 characters, not 44 with a trailing "=". The comparison is exact, so a configured
            // fingerprint that keeps the padding does not match.
            matches = QStringLiteral("SHA256:") +
                          QString::fromLatin1(digest.toBase64(QByteArray::OmitTrailingEquals)) ==
                      expected.fingerprint;
        }
    }
    if (!matches) {
        throw GeneralFailure("the server's host key does not match the expected key");
    }
}

}  // namespace

Result<void> LibsshSftpReader::read(int socket, const SftpRequest& request,
                                    const Progress& progress) {
    Result<void> outcome;
    // Declared outside the try block and empty at first, so that the cleanup at the end can tell
    // which handles were made.
    ssh_key privateKey = nullptr;
    ssh_session session = nullptr;
    sftp_session sftp = nullptr;
    sftp_file file = nullptr;
    int sshFd = ::dup(socket);
    // Captures the session by reference, because it is still null here and is created later.
    auto sshError = [&session](const char* what) {
        return std::string(what) + ": " + (session ? ssh_get_error(session) : "");
    };

    try {
        // Both keys are read before the session exists, so a bad setting fails before anything is
        // sent. No passphrase or prompt is supplied, so an encrypted private key fails here.
        if (ssh_pki_import_privkey_base64(request.privateKey.constData(), nullptr, nullptr, nullptr,
                                          &privateKey) != SSH_OK) {
            throw GeneralFailure("the private key cannot be read");
        }
        ExpectedHostKey expected;
        parseHostKey(request.hostKey, expected);

        session = ssh_new();
        if (!session || sshFd < 0) {
            throw GeneralFailure("no SSH session");
        }
        const bool no = false;
        const std::string host = text(request.host);
        const std::string user = text(request.user);
        // Keeps libssh from applying the OpenSSH configuration files of the user and the system,
        // which could change the options set here.
        ssh_options_set(session, SSH_OPTIONS_PROCESS_CONFIG, &no);
        ssh_options_set(session, SSH_OPTIONS_HOST, host.c_str());
        ssh_options_set(session, SSH_OPTIONS_USER, user.c_str());
        // A fingerprint does not tell the key type, so in that case libssh's own choice of
        // algorithms stands.
        if (expected.key) {
            const std::string algorithms = hostKeyAlgorithms(expected.key);
            ssh_options_set(session, SSH_OPTIONS_HOSTKEYS, algorithms.c_str());
        }
        ssh_options_set(session, SSH_OPTIONS_FD, &sshFd);
        sshFd = -1;  // from here on libssh closes it
        if (ssh_connect(session) != SSH_OK) {
            throw GeneralFailure(sshError("SSH connection failed"));
        }
        checkHostKey(session, expected);
        if (ssh_userauth_publickey(session, nullptr, privateKey) != SSH_AUTH_SUCCESS) {
            throw GeneralFailure(sshError("public key login failed"));
        }

        sftp = sftp_new(session);
        if (!sftp || sftp_init(sftp) != SSH_OK) {
            throw SftpClientFailure(sshError("SFTP channel failed"));
        }
        const std::string path = text(request.remotePath);
        // Used again after a short read. It sets the outer `file`, which the cleanup closes.
        auto open = [&] {
            file = sftp_open(sftp, path.c_str(), O_RDONLY, 0);
            if (!file) {
                throw GeneralFailure(sshError(("cannot open " + path).c_str()));
            }
        };
        open();
        // The size is optional: when the server does not give it, sizeKnown is not called and the
        // download goes on.
        if (sftp_attributes attributes = sftp_fstat(file)) {
            if (attributes->flags & SSH_FILEXFER_ATTR_SIZE) {
                const qint64 size = qint64(attributes->size);
                progress.sizeKnown(size);
            }
            sftp_attributes_free(attributes);
        }

        // Counts the bytes handed on, and is also the offset to resume from after a short read.
        qint64 received = 0;
        std::deque<int> pending;
        std::vector<char> buffer(chunkSize);
        // Collects the replies still due on this handle and drops their data. It has to run before
        // the handle is closed.
        auto drain = [&] {
            for (int id : pending) {
                sftp_async_read(file, buffer.data(), chunkSize, id);
            }
            pending.clear();
        };
        for (;;) {
            // Refills the window after each reply. The first round asks for offsets 0, 32768 and
            // so on up to 491520; taking the oldest request first keeps the chunks in file order.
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
            progress.chunkRead(QByteArray(buffer.data(), n), received);
            // For a file of 40000 bytes the second read gives 7232, while the requests behind it
            // start at 65536. The new handle seeks to 40000, reads 0 bytes there and the loop
            // ends. If the server merely sent less than asked, the transfer goes on from that
            // offset without a gap.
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

    } catch (const SftpClientFailure& e) {
        // The specific types are caught first, since std::exception would match them as well.
        outcome = failure(QString::fromStdString(e.what()), ErrorKind::sftpSession);
    } catch (const StreamFailure& e) {
        outcome = failure(QString::fromStdString(e.what()), ErrorKind::interrupted);
    } catch (const std::exception& e) {
        outcome = failure(QString::fromStdString(e.what()));
    }

    // Released from the inside out: the file belongs to the SFTP session, and that to the SSH
    // session.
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
    // Still set only when the failure came before the duplicate was handed to libssh.
    if (sshFd >= 0) {
        ::close(sshFd);
    }
    ssh_key_free(privateKey);
    return outcome;
}

// The name must equal createSftpReaderSymbol, by which SftpFetch looks it up.
extern "C" Q_DECL_EXPORT SftpReader* talvoCreateSftpReader() {
    return new LibsshSftpReader;
}
