#pragma once

#include <QString>

#include "platform/result.h"

// The Authenticode check of a PE file with OpenSSL, against the system's trusted roots and the
// authorities of `extraCaFile` (PEM, may be empty), for the publisher's common name. It lives
// with OpenSSL in the module talvo_signature, opened by InstallerSignature at the first update,
// so that the window does not load libcrypto at start. Success when the file may be run;
// otherwise a failure saying why not.
using CheckAuthenticodeFunction = Result<void> (*)(const uchar* file, qint64 size,
                                                   const QString& publisher,
                                                   const QString& extraCaFile);
// A function of C linkage cannot give a C++ value such as a Result: the module's symbol gives
// the check itself.
extern "C" {
using AuthenticodeCheckEntry = CheckAuthenticodeFunction (*)();
}
inline constexpr char authenticodeCheckSymbol[] = "talvoAuthenticodeCheck";
