#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

#include "platform/result.h"

// What an SFTP download asks for.
struct SftpRequest {
    static constexpr quint16 defaultPort = 22;

    QString host;
    quint16 port = defaultPort;
    QString user;
    QByteArray privateKey;  // OpenSSH or PEM private key text
    QString hostKey;        // "type base64" (a known_hosts or .pub line) or "SHA256:..."
    QString remotePath;
};

// The SSH half of an SFTP download: logs in over a socket that is already connected, checks
// the server's host key and streams one file. It lives with libssh in the module talvo_sftp,
// which SftpFetch opens at the first SFTP download. Blocks: SftpFetch runs it on its worker.
class SftpReader {
public:
    // Called on the reading thread as the file comes in.
    struct Progress {
        std::function<void(qint64 size)> sizeKnown;
        std::function<void(QByteArray data, qint64 receivedSoFar)> chunkRead;
    };

    virtual ~SftpReader() = default;

    // `socket` stays the caller's (libssh works on a duplicate), so that the caller can shut it
    // down to break off the transfer. Fails with the kind `sftpSession` when the login worked
    // but the SFTP session did not, `interrupted` when the file stopped coming.
    [[nodiscard]] virtual Result<void> read(int socket, const SftpRequest& request,
                                            const Progress& progress) = 0;
};

// The module's export; the caller owns the reader.
extern "C" {
using CreateSftpReaderFunction = SftpReader* (*)();
}
inline constexpr char createSftpReaderSymbol[] = "talvoCreateSftpReader";
