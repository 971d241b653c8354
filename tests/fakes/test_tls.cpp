/*
 * Runs the openssl tool on first use to make a key and a matching certificate, loads both into
 * memory and hands out references to that single pair. Every accessor goes through material(), so
 * trustInThisProcess() adds the same certificate that a test server presents.
 */
#include "fakes/test_tls.h"

#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <stdexcept>

namespace TestTls {
namespace {

struct Material {
    QSslCertificate certificate;
    QSslKey key;

    Material() {
        // The folder is deleted when the constructor ends, so both files have to be read into the
        // members before that.
        QTemporaryDir dir;
        const QString certPath = dir.filePath(QStringLiteral("cert.pem"));
        const QString keyPath = dir.filePath(QStringLiteral("key.pem"));
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                       QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                       QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                       QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                       QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                       QStringLiteral("subjectAltName=IP:127.0.0.1,IP:127.0.0.2,DNS:localhost"),
                       QStringLiteral("-keyout"), keyPath, QStringLiteral("-out"), certPath});
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
            throw std::runtime_error("openssl could not make the test certificate");
        }
        QFile certFile(certPath);
        QFile keyFile(keyPath);
        certFile.open(QIODevice::ReadOnly);
        keyFile.open(QIODevice::ReadOnly);
        certificate = QSslCertificate(certFile.readAll(), QSsl::Pem);
        key = QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem);
        // The Qt constructors do not throw on bad PEM data; they leave a null object, which is
        // turned into an exception here.
        if (certificate.isNull() || key.isNull()) {
            throw std::runtime_error("the test certificate does not load");
        }
    }
};

const Material& material() {
    // Built by the first caller and kept until the process ends. If the constructor throws, the
    // next call tries again.
    static const Material m;
    return m;
}

}  // namespace

const QSslCertificate& certificate() {
    return material().certificate;
}
const QSslKey& privateKey() {
    return material().key;
}

void trustInThisProcess() {
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    // The check keeps repeated calls from adding the certificate twice.
    if (!config.caCertificates().contains(certificate())) {
        config.addCaCertificate(certificate());
        QSslConfiguration::setDefaultConfiguration(config);
    }
}

}  // namespace TestTls
