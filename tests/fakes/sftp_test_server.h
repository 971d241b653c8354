#pragma once

#include <QProcess>
#include <QString>
#include <memory>

// A real OpenSSH sshd on a free loopback port that serves /files/ over SFTP to the user
// "talvoapp", with its own host key and login key made for the test. It needs root (for the
// chroot) and the system user; start() says why not when it cannot run.
class SftpTestServer {
public:
    SftpTestServer() = default;
    ~SftpTestServer();

    // Empty on success, else the reason to skip.
    QString start();

    quint16 port() const { return _port; }
    QString hostAndPort() const { return QStringLiteral("127.0.0.1:%1").arg(_port); }
    QString privateKey() const { return _privateKey; }
    QString hostKeyLine() const { return _hostKeyLine; }         // "ssh-ed25519 AAAA... comment"
    QString hostKeyFingerprint() const { return _fingerprint; }  // "SHA256:..."
    QString otherHostKeyLine() const { return _otherHostKeyLine; }
    // Puts a file under /files/ on the server.
    void putFile(const QString& name, const QByteArray& bytes) const;

private:
    QString _keyDir;
    QString _root;
    quint16 _port = 0;
    QString _privateKey;
    QString _hostKeyLine;
    QString _otherHostKeyLine;
    QString _fingerprint;
    std::unique_ptr<QProcess> _sshd;
};
