/*
 * Sets up and runs a private sshd for one test: start() checks the machine, builds a chroot and a
 * key folder, writes a configuration and launches the daemon until a TCP connection succeeds. The
 * keys, fingerprint and port found on the way stay in members for the getters, so those are useful
 * only after start() returned an empty string. putFile() writes straight into the chroot from
 * outside, and the destructor stops the daemon before it deletes that folder.
 */
#include "fakes/sftp_test_server.h"

#include <pwd.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <cstdlib>

#include "support/test_env.h"

namespace {

QByteArray runTool(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    p.waitForFinished(60000);
    return p.exitCode() == 0 ? p.readAllStandardOutput() : QByteArray();
}

// ssh-keygen writes the private key to path and the public line to path + ".pub". The line comes
// back without its newline, so authorized_keys adds one again below.
QString makeKey(const QString& path) {
    runTool(QStringLiteral("ssh-keygen"),
            {"-q", "-t", "ed25519", "-N", "", "-C", "test", "-f", path});
    return QString::fromUtf8(TestEnv::readFile(path + ".pub")).trimmed();
}

}  // namespace

SftpTestServer::~SftpTestServer() {
    if (_sshd) {
        _sshd->terminate();
        _sshd->waitForFinished(10000);
    }
    if (!_root.isEmpty()) {
        QDir(_root).removeRecursively();
    }
}

QString SftpTestServer::start() {
    if (::geteuid() != 0) {
        return QStringLiteral("the SFTP server needs root for its chroot");
    }
    if (!QFile::exists(QStringLiteral("/usr/sbin/sshd"))) {
        return QStringLiteral("OpenSSH's sshd is not installed (package openssh-server)");
    }
    if (!::getpwnam("talvoapp")) {
        return QStringLiteral("the system user talvoapp is missing (scripts/test creates it)");
    }
    QDir().mkpath(QStringLiteral("/run/sshd"));

    // The chroot must be root-owned all the way up and writable by nobody else.
    QByteArray rootTemplate("/srv/talvo-sftp-XXXXXX");
    // mkdtemp() replaces the X characters inside the array itself, so rootTemplate holds the real
    // path afterwards.
    if (!::mkdtemp(rootTemplate.data())) {
        return QStringLiteral("cannot make a folder under /srv");
    }
    _root = QString::fromLatin1(rootTemplate);
    // mkdtemp() creates the folder for its owner alone (0700); 0755 lets the login user enter it.
    QFile::setPermissions(_root, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                     QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                     QFile::ExeOther);
    QDir().mkpath(_root + QStringLiteral("/files"));

    // sshd reads the authorised keys as the login user, so the way there must be open to it.
    _keyDir = TestEnv::dir() + QStringLiteral("/sshd");
    QDir().mkpath(_keyDir);
    const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup |
                      QFile::ExeOther | QFile::ReadGroup | QFile::ReadOther;
    QFile::setPermissions(TestEnv::dir(), open);
    QFile::setPermissions(_keyDir, open);

    _hostKeyLine = makeKey(_keyDir + QStringLiteral("/host_key"));
    _otherHostKeyLine = makeKey(_keyDir + QStringLiteral("/other_host_key"));
    const QString clientLine = makeKey(_keyDir + QStringLiteral("/client_key"));
    _privateKey = QString::fromUtf8(TestEnv::readFile(_keyDir + QStringLiteral("/client_key")));
    // "256 SHA256:xxxx comment (ED25519)"
    _fingerprint =
        QString::fromUtf8(runTool(QStringLiteral("ssh-keygen"),
                                  {"-l", "-E", "sha256", "-f", _keyDir + "/host_key.pub"}))
            .section(QLatin1Char(' '), 1, 1);
    TestEnv::writeFile(QStringLiteral("sshd/authorized_keys"), clientLine.toUtf8() + "\n");
    QFile::setPermissions(
        _keyDir + QStringLiteral("/authorized_keys"),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);

    // Another process can take the port between the probe's close and sshd's bind, so each attempt
    // picks a new port and rewrites the configuration.
    for (int attempt = 0; attempt < 5; ++attempt) {
        {
            // The probe must go out of scope before sshd starts, as its listening socket would
            // otherwise occupy the port.
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            _port = probe.serverPort();
        }
        const QString config =
            QStringLiteral(
                "Port %1\nListenAddress 127.0.0.1\nHostKey %2/host_key\n"
                "PidFile none\nStrictModes no\nUsePAM no\n"
                "PasswordAuthentication no\nKbdInteractiveAuthentication no\n"
                "PubkeyAuthentication yes\nAuthorizedKeysFile %2/authorized_keys\n"
                "AllowUsers talvoapp\nSubsystem sftp internal-sftp\n"
                "ForceCommand internal-sftp\nChrootDirectory %3\n")
                .arg(_port)
                .arg(_keyDir, _root);
        TestEnv::writeFile(QStringLiteral("sshd/sshd_config"), config.toUtf8());
        _sshd = std::make_unique<QProcess>();
        _sshd->setProcessChannelMode(QProcess::ForwardedChannels);
        // -D keeps sshd in the foreground, so the QProcess state tells whether the daemon itself
        // still runs. -e sends its log to standard error, which the forwarded channels show in the
        // test's output.
        _sshd->start(QStringLiteral("/usr/sbin/sshd"),
                     {"-D", "-e", "-f", _keyDir + QStringLiteral("/sshd_config")});
        const QDeadlineTimer deadline(10000);
        // An sshd that exits at once, for example because the port is taken, ends this loop
        // without using up the 10 seconds.
        while (!deadline.hasExpired() && _sshd->state() != QProcess::NotRunning) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, _port);
            if (socket.waitForConnected(500)) {
                return {};
            }
            // This is the pause between two connection attempts, and it also notices an exit of
            // sshd.
            _sshd->waitForFinished(100);
        }
        _sshd->kill();
        _sshd->waitForFinished(5000);
        _sshd.reset();
    }
    return QStringLiteral("sshd did not start");
}

// The client sees the file as /files/ plus name, because _root is its "/". An existing file of
// that name is replaced.
void SftpTestServer::putFile(const QString& name, const QByteArray& bytes) const {
    QFile f(_root + QStringLiteral("/files/") + name);
    if (f.open(QIODevice::WriteOnly)) {
        f.write(bytes);
    }
}
