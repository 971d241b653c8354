#pragma once

#include <QString>
#include <optional>

// The Authenticode check of a PE file with OpenSSL, against the system's trusted roots and the
// authorities of `extraCaFile` (PEM, may be empty), for the publisher's common name. It lives
// with OpenSSL in the module talvo_signature, opened by InstallerSignature at the first update,
// so that the window does not load libcrypto at start. None when the file may be run;
// otherwise why not.
extern "C" {
using CheckAuthenticodeFunction = std::optional<QString> (*)(const uchar* file, qint64 size,
                                                             const QString& publisher,
                                                             const QString& extraCaFile);
}
inline constexpr char checkAuthenticodeSymbol[] = "talvoCheckAuthenticode";
