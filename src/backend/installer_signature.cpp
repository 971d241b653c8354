/*
 * Accepts a file only when its Authenticode signature holds and names the configured publisher.
 * The platform picks one of two bodies of verify() at build time: on Windows WinVerifyTrust judges
 * the signature and the name is then read from the signer's certificate, elsewhere the mapped file
 * and the publisher go to a function resolved from the module. Both refuse before touching the
 * file when no publisher is set.
 */
#include "backend/installer_signature.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
// clang-format off
#include <windows.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>
// clang-format on
#else
#include <QFile>

#include "backend/authenticode_check.h"
#endif

InstallerSignature::InstallerSignature(std::optional<QString> publisher, QString extraCaFile)
    : _publisher(std::move(publisher)),
      _extraCaFile(std::move(extraCaFile)),
      _module(std::make_shared<ModuleLoader>(QStringLiteral("talvo_signature"))) {}

// The lambda holds a copy of this object, so the verifier may outlive the original; the copies
// share one ModuleLoader.
InstallerSignature::Verifier InstallerSignature::verifier() const {
    return [check = *this](const QString& path) { return check.verify(path); };
}

#ifdef Q_OS_WIN

Result<void> InstallerSignature::verify(const QString& path) const {
    if (!_publisher || _publisher->isEmpty()) {
        return failure(QStringLiteral("no publisher is configured"));
    }
    // Must stay alive until the closing call below, since fileInfo only points into it.
    const std::wstring file = path.toStdWString();
    WINTRUST_FILE_INFO fileInfo{};
    fileInfo.cbStruct = sizeof fileInfo;
    fileInfo.pcwszFilePath = file.c_str();
    WINTRUST_DATA data{};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &fileInfo;
    // Keeps the provider's state open after the call, so that the signer can be read from
    // hWVTStateData.
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);

    // Collected rather than returned at once, so that a refusal also reaches the call that closes
    // the state.
    Result<void> verdict;
    if (status != ERROR_SUCCESS) {
        verdict = failure(QStringLiteral("the signature is not valid (0x%1)")
                              .arg(static_cast<quint32>(status), 8, 16, QLatin1Char('0')));
    } else {
        CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(data.hWVTStateData);
        CRYPT_PROVIDER_SGNR* signer =
            provider ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
        if (!signer || signer->csCertChain == 0 || !signer->pasCertChain[0].pCert) {
            verdict = failure(QStringLiteral("the signer's certificate is missing"));
        } else {
            // Entry 0 of the chain is the signer's own certificate. Without a common name the
            // buffer stays empty, which cannot equal the publisher, known by now not to be empty.
            wchar_t name[512] = {};
            CertGetNameStringW(signer->pasCertChain[0].pCert, CERT_NAME_ATTR_TYPE, 0,
                               const_cast<char*>(szOID_COMMON_NAME), name, 512);
            if (QString::fromWCharArray(name) != *_publisher) {
                verdict = failure(QStringLiteral("the file is signed by another publisher"));
            }
        }
    }
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    return verdict;
}

#else

Result<void> InstallerSignature::verify(const QString& path) const {
    if (!_publisher || _publisher->isEmpty()) {
        return failure(QStringLiteral("no publisher is configured"));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return failure(QStringLiteral("the file cannot be read: ") + file.errorString());
    }
    const qint64 size = file.size();
    // An empty file is not mapped and is refused below. The mapping lasts as long as `file`, which
    // outlives the check.
    const uchar* bytes = size > 0 ? file.map(0, size) : nullptr;
    if (!bytes) {
        return failure(QStringLiteral("the file cannot be read"));
    }
    // OpenSSL is opened only now, at the first update of the run.
    const auto entry = _module->resolveAs<AuthenticodeCheckEntry>(authenticodeCheckSymbol);
    if (!entry) {
        return failure(entry.error());
    }
    // The first call asks the module's entry for the check, the second runs it.
    return entry.value()()(bytes, size, *_publisher, _extraCaFile);
}

#endif
