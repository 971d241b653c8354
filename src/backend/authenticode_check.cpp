/*
 * Decides whether a Windows PE file carries one Authenticode signature by an expected publisher
 * and is unchanged since. parsePe finds the signature table and the header fields left out of the
 * digest, signatureBlob takes out the PKCS#7 block, and verifyFile ties the file to the signed
 * digest, the digest to the signer, and the signer to a trusted root, code signing and the
 * publisher's name. These links prove something only together, so none can be dropped. Helpers
 * refuse by throwing through fail, and checkAuthenticode, which the exported function hands out,
 * turns that into a failed Result.
 */
#include "backend/authenticode_check.h"

#include <openssl/asn1.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <QByteArray>
#include <QFile>
#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace {

// One deleter for every OpenSSL type used here. For a stack of certificates it frees the stack
// alone, because the certificates in it still belong to the PKCS7 object.
struct Free {
    void operator()(PKCS7* p) const { PKCS7_free(p); }
    void operator()(X509_STORE* p) const { X509_STORE_free(p); }
    void operator()(X509_STORE_CTX* p) const { X509_STORE_CTX_free(p); }
    void operator()(X509_SIG* p) const { X509_SIG_free(p); }
    void operator()(ASN1_OBJECT* p) const { ASN1_OBJECT_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
    void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
    void operator()(STACK_OF(X509) * p) const { sk_X509_free(p); }
    void operator()(unsigned char* p) const { OPENSSL_free(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, Free>;

[[noreturn]] void fail(const QString& why) {
    throw std::runtime_error(why.toStdString());
}

// Reports the oldest queued error and empties the queue, so it must be called right after the
// failing call, and once.
QString openSslError() {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    char text[256] = {};
    ERR_error_string_n(code, text, sizeof text);
    return QString::fromLatin1(text);
}

quint32 le32(const uchar* p) {
    // The top byte is widened to unsigned first, since shifting it by 24 as an int could reach the
    // sign bit.
    return p[0] | p[1] << 8 | p[2] << 16 | quint32(p[3]) << 24;
}
quint16 le16(const uchar* p) {
    return quint16(p[0] | p[1] << 8);
}

// Where the parts that Authenticode leaves out of the file's digest sit.
struct PeLayout {
    // Offsets count from the start of the file. They are 64 bits wide so that sums of 32-bit
    // values read from the file cannot wrap round and slip past a bounds check.
    qint64 checksumOffset = 0;
    qint64 certEntryOffset = 0;
    qint64 certTableOffset = 0;
    qint64 certTableSize = 0;
};

PeLayout parsePe(const uchar* file, qint64 size) {
    // Takes the offset just past the last byte about to be read, so it must run before each read
    // that depends on a value from the file.
    auto need = [size](qint64 end) {
        if (end > size) {
            fail(QStringLiteral("the file is not a valid PE image"));
        }
    };
    need(64);
    if (file[0] != 'M' || file[1] != 'Z') {
        fail(QStringLiteral("the file is not a PE image"));
    }
    const qint64 pe = le32(file + 0x3c);
    need(pe + 24);
    if (std::memcmp(file + pe, "PE\0\0", 4) != 0) {
        fail(QStringLiteral("the file is not a PE image"));
    }
    const qint64 coff = pe + 4;
    const qint64 optionalSize = le16(file + coff + 16);
    const qint64 optional = coff + 20;
    need(optional + optionalSize);
    // The size field may say 0 or 1, so the two magic bytes need a check of their own.
    need(optional + 2);
    const quint16 magic = le16(file + optional);
    qint64 countOffset = 0;
    // PE32 has its directory count at 92 and PE32+ at 108, because some fields of the latter are
    // wider.
    if (magic == 0x10b) {
        countOffset = optional + 92;
    } else if (magic == 0x20b) {
        countOffset = optional + 108;
    } else {
        fail(QStringLiteral("the PE image has an unknown optional header"));
    }
    // The certificate entry is the fifth, so five entries of 8 bytes must fit: for PE32 the
    // optional header needs at least 92 + 4 + 40 = 136 bytes.
    if (countOffset + 4 + 5 * 8 > optional + optionalSize || le32(file + countOffset) < 5) {
        fail(QStringLiteral("the PE image has no certificate table entry"));
    }
    PeLayout layout;
    layout.checksumOffset = optional + 64;
    layout.certEntryOffset = countOffset + 4 + 4 * 8;
    // Unlike the other directory entries, this one holds a file offset and not a virtual address,
    // so it can be used on the raw bytes as it is.
    layout.certTableOffset = le32(file + layout.certEntryOffset);
    layout.certTableSize = le32(file + layout.certEntryOffset + 4);
    if (layout.certTableOffset == 0 || layout.certTableSize == 0) {
        fail(QStringLiteral("the file is not signed"));
    }
    // Bytes after the table would be covered by no digest; such a file is refused.
    if (layout.certTableOffset < layout.certEntryOffset + 8 ||
        layout.certTableOffset + layout.certTableSize != size) {
        fail(QStringLiteral("the certificate table is not at the end of the file"));
    }
    return layout;
}

// The bytes of the PKCS#7 signature inside the table's WIN_CERTIFICATE, up to the table's end.
QByteArray signatureBlob(const uchar* file, const PeLayout& layout) {
    const uchar* entry = file + layout.certTableOffset;
    if (layout.certTableSize < 8) {
        fail(QStringLiteral("the certificate table is damaged"));
    }
    const quint32 length = le32(entry);
    const quint16 type = le16(entry + 6);
    // The length includes the 8 bytes of the entry's own header, hence the lower bound.
    if (length < 8 || length > layout.certTableSize || type != 0x0002) {
        fail(QStringLiteral("the certificate table holds no PKCS#7 signature"));
    }
    // Entries are padded to eight bytes. Anything past the first entry, a second signature
    // included, is covered by no digest, so only one entry may stand there, as Windows has it.
    if ((qint64(length) + 7) / 8 * 8 != layout.certTableSize) {
        fail(QStringLiteral("the certificate table holds more than one entry"));
    }
    // Runs to the table's end rather than to the stated length, so that checkSignatureEnd sees the
    // padding too.
    return QByteArray(reinterpret_cast<const char*>(entry + 8), layout.certTableSize - 8);
}

// After the DER of the signature only the zero padding to the next eight bytes may follow:
// unsigned data hidden there would travel with a valid signature.
void checkSignatureEnd(const QByteArray& blob, const unsigned char* derEnd) {
    const auto* const blobEnd =
        reinterpret_cast<const unsigned char*>(blob.constData()) + blob.size();
    const bool onlyPadding = blobEnd - derEnd < 8 &&
                             std::all_of(derEnd, blobEnd, [](unsigned char b) { return b == 0; });
    if (!onlyPadding) {
        fail(QStringLiteral("the certificate table holds data after the signature"));
    }
}

bool sameOid(const ASN1_OBJECT* object, const char* dotted) {
    // The 1 makes OpenSSL read the text as dotted numbers only, not as a name. A null object, or a
    // failed conversion, compares as different.
    Owned<ASN1_OBJECT> expected(OBJ_txt2obj(dotted, 1));
    return object && expected && OBJ_cmp(object, expected.get()) == 0;
}

QString commonName(X509* cert) {
    const X509_NAME* subject = X509_get_subject_name(cert);
    const int index = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
    // The second search starts after the first hit, so it finds a further common name if there is
    // one.
    if (index < 0 || X509_NAME_get_index_by_NID(subject, NID_commonName, index) >= 0) {
        return {};  // none, or more than one: no single signer name
    }
    unsigned char* utf8 = nullptr;
    const int length =
        ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index)));
    Owned<unsigned char> owned(utf8);
    return length < 0 ? QString() : QString::fromUtf8(reinterpret_cast<char*>(utf8), length);
}

void verifyFile(const uchar* file, qint64 size, const QString& publisher,
                const QString& extraCaFile) {
    const PeLayout layout = parsePe(file, size);
    const QByteArray der = signatureBlob(file, layout);

    const unsigned char* cursor = reinterpret_cast<const unsigned char*>(der.constData());
    // Moves the cursor past the DER it has read; checkSignatureEnd needs that position.
    Owned<PKCS7> p7(d2i_PKCS7(nullptr, &cursor, der.size()));
    if (!p7 || !PKCS7_type_is_signed(p7.get()) || !p7->d.sign->contents) {
        fail(QStringLiteral("the signature is not a PKCS#7 signed-data block"));
    }
    checkSignatureEnd(der, cursor);
    PKCS7* content = p7->d.sign->contents;
    if (!sameOid(content->type, "1.3.6.1.4.1.311.2.1.4") || !content->d.other ||
        content->d.other->type != V_ASN1_SEQUENCE) {
        fail(QStringLiteral("the signature does not hold Authenticode content"));
    }

    // Authenticode signs the content's inner bytes, without the SEQUENCE header.
    const ASN1_STRING* sequence = content->d.other->value.sequence;
    const unsigned char* inner = sequence->data;
    long innerLength = 0;
    int tag = 0;
    int xclass = 0;
    // The return value is exactly V_ASN1_CONSTRUCTED only for a constructed value of definite
    // length. An error or an indefinite length sets further bits and is refused, so the length can
    // be relied on below.
    if (ASN1_get_object(&inner, &innerLength, &tag, &xclass, sequence->length) !=
            V_ASN1_CONSTRUCTED ||
        tag != V_ASN1_SEQUENCE) {
        fail(QStringLiteral("the Authenticode content is damaged"));
    }
    const unsigned char* const innerEnd = inner + innerLength;

    // SpcAttributeTypeAndOptionalValue: it must name a PE image.
    const unsigned char* p = inner;
    long partLength = 0;
    if (ASN1_get_object(&p, &partLength, &tag, &xclass, innerEnd - p) != V_ASN1_CONSTRUCTED ||
        tag != V_ASN1_SEQUENCE) {
        fail(QStringLiteral("the Authenticode content is damaged"));
    }
    const unsigned char* const partEnd = p + partLength;
    const unsigned char* oidCursor = p;
    Owned<ASN1_OBJECT> dataType(d2i_ASN1_OBJECT(nullptr, &oidCursor, partEnd - p));
    if (!sameOid(dataType.get(), "1.3.6.1.4.1.311.2.1.15")) {
        fail(QStringLiteral("the signature is not one of a PE image"));
    }
    p = partEnd;
    // X509_SIG has the same layout as the DigestInfo expected here, an algorithm followed by an
    // octet string, so its decoder serves for both.
    Owned<X509_SIG> digestInfo(d2i_X509_SIG(nullptr, &p, innerEnd - p));
    if (!digestInfo) {
        fail(QStringLiteral("the Authenticode digest is missing"));
    }
    const X509_ALGOR* algorithm = nullptr;
    const ASN1_OCTET_STRING* signedDigest = nullptr;
    X509_SIG_get0(digestInfo.get(), &algorithm, &signedDigest);
    const ASN1_OBJECT* algorithmOid = nullptr;
    X509_ALGOR_get0(&algorithmOid, nullptr, nullptr, algorithm);
    const int digestNid = OBJ_obj2nid(algorithmOid);
    if (digestNid != NID_sha256 && digestNid != NID_sha384 && digestNid != NID_sha512) {
        fail(QStringLiteral("the file digest uses a weak or unknown algorithm"));
    }

    // The file's own digest, leaving out the checksum, the table's entry and the table.
    Owned<EVP_MD_CTX> md(EVP_MD_CTX_new());
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    // Hashes three ranges. With the PE header at 128 in a PE32+ file, the checksum is at 216 and
    // the table's entry at 296; with the table at 5000 the ranges are 0 to 216, 220 to 296 and 304
    // to 5000. parsePe has made sure that the table starts after its entry, so the last length is
    // not negative.
    const bool hashed =
        md && EVP_DigestInit_ex(md.get(), EVP_get_digestbynid(digestNid), nullptr) == 1 &&
        EVP_DigestUpdate(md.get(), file, layout.checksumOffset) == 1 &&
        EVP_DigestUpdate(md.get(), file + layout.checksumOffset + 4,
                         layout.certEntryOffset - layout.checksumOffset - 4) == 1 &&
        EVP_DigestUpdate(md.get(), file + layout.certEntryOffset + 8,
                         layout.certTableOffset - layout.certEntryOffset - 8) == 1 &&
        EVP_DigestFinal_ex(md.get(), digest, &digestLength) == 1;
    if (!hashed) {
        fail(QStringLiteral("the file digest could not be computed: ") + openSslError());
    }
    // The lengths are compared first, so that memcmp stays inside the signed digest.
    if (signedDigest->length != static_cast<int>(digestLength) ||
        std::memcmp(signedDigest->data, digest, digestLength) != 0) {
        fail(QStringLiteral("the file was changed after it was signed"));
    }

    Owned<X509_STORE> store(X509_STORE_new());
    if (!store || X509_STORE_set_default_paths(store.get()) != 1) {
        fail(QStringLiteral("the trusted roots could not be loaded: ") + openSslError());
    }
    // These authorities are added to the default roots and do not replace them.
    if (!extraCaFile.isEmpty() &&
        X509_STORE_load_file(store.get(), QFile::encodeName(extraCaFile).constData()) != 1) {
        fail(QStringLiteral("the extra certificate authorities could not be loaded: ") +
             openSslError());
    }

    // The signature over the content; the chain is checked below with our own rules.
    Owned<BIO> signedBytes(BIO_new_mem_buf(inner, static_cast<int>(innerLength)));
    // The content is passed in separately because the signature covers the inner bytes only.
    // PKCS7_NOVERIFY skips just the certificate chain, so success here says nothing yet about who
    // signed.
    if (PKCS7_verify(p7.get(), nullptr, store.get(), signedBytes.get(), nullptr, PKCS7_NOVERIFY) !=
        1) {
        fail(QStringLiteral("the signature does not match: ") + openSslError());
    }
    Owned<STACK_OF(X509)> signers(PKCS7_get0_signers(p7.get(), nullptr, 0));
    // With several signers it would be unclear whose certificate the checks below speak for.
    if (!signers || sk_X509_num(signers.get()) != 1) {
        fail(QStringLiteral("the signature has not exactly one signer"));
    }
    X509* signer = sk_X509_value(signers.get(), 0);

    Owned<X509_STORE_CTX> chain(X509_STORE_CTX_new());
    // The certificates shipped in the signature serve only as candidates for building the chain;
    // trust comes from the store.
    if (!chain || X509_STORE_CTX_init(chain.get(), store.get(), signer, p7->d.sign->cert) != 1) {
        fail(QStringLiteral("the certificate chain could not be checked: ") + openSslError());
    }
    if (X509_verify_cert(chain.get()) != 1) {
        fail(QStringLiteral("the signer's certificate is not trusted: ") +
             QString::fromLatin1(
                 X509_verify_cert_error_string(X509_STORE_CTX_get_error(chain.get()))));
    }
    // The extension must be tested for first: when it is absent, OpenSSL reports every usage as
    // allowed, and the second test alone would pass.
    if (!(X509_get_extension_flags(signer) & EXFLAG_XKUSAGE) ||
        !(X509_get_extended_key_usage(signer) & XKU_CODE_SIGN)) {
        fail(QStringLiteral("the signer's certificate is not for code signing"));
    }
    // Compared last and exactly, case included. The name means something only because the chain
    // above has been verified.
    if (commonName(signer) != publisher) {
        fail(QStringLiteral("the file is signed by another publisher"));
    }
}

Result<void> checkAuthenticode(const uchar* file, qint64 size, const QString& publisher,
                               const QString& extraCaFile) {
    try {
        verifyFile(file, size, publisher, extraCaFile);
    } catch (const std::exception& e) {
        // Keeps errors of this check from showing up in a later OpenSSL call on the same thread.
        ERR_clear_error();
        return failure(QString::fromStdString(e.what()));
    }
    return {};
}

}  // namespace

// C linkage keeps the name unmangled, so it can be looked up by name in the built library. The
// check itself has internal linkage and is reached from outside through this pointer.
extern "C" Q_DECL_EXPORT CheckAuthenticodeFunction talvoAuthenticodeCheck() {
    return &checkAuthenticode;
}
