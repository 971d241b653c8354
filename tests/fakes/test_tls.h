#pragma once

#include <QSslCertificate>
#include <QSslKey>

// A self-signed certificate for 127.0.0.1, 127.0.0.2 and localhost, made once per test
// process with the openssl tool. trustInThisProcess() adds it to this process's default TLS
// configuration only: nothing on the machine or in other processes trusts it.
namespace TestTls {

const QSslCertificate& certificate();
const QSslKey& privateKey();
void trustInThisProcess();

}  // namespace TestTls
