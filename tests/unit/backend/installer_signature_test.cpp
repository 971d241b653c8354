/*
 * Checks that an installer passes only if it is unchanged since signing, signed by the configured
 * publisher and backed by a trusted authority. The fixture builds what it needs in the test
 * directory: a tiny PE image, two certificate authorities and three signers, made with openssl,
 * and signed copies made with osslsigncode. The failing cases damage a good file or swap the
 * signer, the authority or the configuration, and each must be rejected for its own stated reason.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtEndian>

#include "backend/installer_signature.h"
#include "support/test_env.h"

namespace {

// The smallest PE image the signing tool accepts: headers and one section holding "ret".
QByteArray tinyPe() {
    // The file is 0x200 bytes of headers followed by 0x200 bytes of section data. Fields not
    // written below stay zero.
    QByteArray f(0x400, '\0');
    auto put16 = [&f](int at, quint16 v) { qToLittleEndian(v, f.data() + at); };
    auto put32 = [&f](int at, quint32 v) { qToLittleEndian(v, f.data() + at); };
    f[0] = 'M';
    f[1] = 'Z';
    // The field at 0x3c holds the offset of the PE signature, so the four bytes written next must
    // be at 0x40. The COFF header follows them at 0x44.
    put32(0x3c, 0x40);
    f.replace(0x40, 4, QByteArray("PE\0\0", 4));
    const int coff = 0x44;
    put16(coff, 0x14c);      // i386
    put16(coff + 2, 1);      // one section
    put16(coff + 16, 0xE0);  // optional header size
    put16(coff + 18, 0x0102);
    // The COFF header is 20 bytes long, so the optional header starts at 0x58. The certificate
    // directory's position in the tests below is worked out from this same 0x58.
    const int opt = coff + 20;
    put16(opt, 0x10b);  // PE32
    put32(opt + 4, 0x200);
    put32(opt + 16, 0x1000);  // entry point
    put32(opt + 20, 0x1000);
    put32(opt + 28, 0x400000);  // image base
    put32(opt + 32, 0x1000);
    put32(opt + 36, 0x200);
    put16(opt + 40, 6);
    put16(opt + 48, 6);
    put32(opt + 56, 0x2000);  // image size
    put32(opt + 60, 0x200);   // header size
    put16(opt + 68, 2);
    put32(opt + 72, 0x100000);
    put32(opt + 76, 0x1000);
    put32(opt + 80, 0x100000);
    put32(opt + 84, 0x1000);
    // The 16 directory entries stay zero, so the image starts out unsigned. Signing fills in the
    // certificate entry.
    put32(opt + 92, 16);  // data directories
    // The section table comes straight after the optional header: 0x58 + 0xE0 = 0x138.
    const int section = opt + 0xE0;
    f.replace(section, 5, ".text");
    // The section is loaded at 0x1000 and its data lies at file offset 0x200. The entry point
    // 0x1000 therefore leads to the byte set at 0x200 below.
    put32(section + 8, 0x200);
    put32(section + 12, 0x1000);
    put32(section + 16, 0x200);
    put32(section + 20, 0x200);
    put32(section + 36, 0x60000020);
    f[0x200] = char(0xC3);
    return f;
}

const char* const publisher = "Talvo Test Publisher";

// Keys and certificates are made anew for each test and are valid for two days, so no test depends
// on stored files that could expire.
class InstallerSignatureTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("osslsigncode")).isEmpty())
            << "osslsigncode is missing (scripts/test installs it)";
        TestEnv::writeFile(QStringLiteral("pki.cnf"), R"(
[req]
distinguished_name = dn
[dn]
[ca_ext]
basicConstraints = critical,CA:true
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
[signer_ext]
basicConstraints = critical,CA:false
keyUsage = critical,digitalSignature
extendedKeyUsage = codeSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
)");
        // The authorities come before the signers, because issuing a signer's certificate needs
        // the authority's key and certificate files. "stranger" bears the right publisher name
        // under the wrong authority, and "other" the reverse, so each of the two fails on exactly
        // one condition.
        makeAuthority("ca");
        makeAuthority("strange-ca");
        makeSigner("signer", publisher, "ca");
        makeSigner("other", "Someone Else", "ca");
        makeSigner("stranger", publisher, "strange-ca");
        TestEnv::writeFile(QStringLiteral("tiny.exe"), tinyPe());
    }

    // The ASSERT macros return from the function they stand in and need it to be void. Relative
    // file names in the arguments resolve against the test directory set here.
    static void run(const QString& program, const QStringList& arguments) {
        QProcess p;
        p.setWorkingDirectory(TestEnv::dir());
        // Merging the channels puts the tool's error output into the failure message below.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, arguments);
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << program.toStdString() << ": " << p.readAll().toStdString();
    }
    // -nodes leaves the key unencrypted, so neither making it nor signing with it asks for a
    // passphrase.
    static QStringList ecKey() {
        return {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes"};
    }
    static void makeAuthority(const QString& name) {
        run("openssl",
            QStringList{"req", "-x509"} + ecKey() +
                QStringList{"-keyout", name + ".key", "-out", name + ".pem", "-subj", "/CN=" + name,
                            "-days", "2", "-config", "pki.cnf", "-extensions", "ca_ext"});
    }
    // Works in two steps: a request with a new key, then a certificate issued on it by the
    // authority. The extensions are given in the second step, since that is where the certificate
    // is made.
    static void makeSigner(const QString& name, const QString& cn, const QString& ca) {
        run("openssl", QStringList{"req"} + ecKey() +
                           QStringList{"-keyout", name + ".key", "-out", name + ".csr", "-subj",
                                       "/CN=" + cn, "-config", "pki.cnf"});
        run("openssl", {"x509", "-req", "-in", name + ".csr", "-CA", ca + ".pem", "-CAkey",
                        ca + ".key", "-CAcreateserial", "-out", name + ".pem", "-days", "2",
                        "-extfile", "pki.cnf", "-extensions", "signer_ext"});
    }
    // Writes the signed copy to a new file and leaves tiny.exe untouched, so it can still serve as
    // the unsigned case.
    static QString sign(const QString& signer, const QString& out) {
        run("osslsigncode", {"sign", "-certs", signer + ".pem", "-key", signer + ".key", "-h",
                             "sha256", "-in", "tiny.exe", "-out", out});
        return TestEnv::dir() + "/" + out;
    }
    // Trusts "ca" alone, so a file signed under "strange-ca" fails even with the right publisher
    // name.
    static InstallerSignature trusting() {
        return InstallerSignature(QString::fromLatin1(publisher), TestEnv::dir() + "/ca.pem");
    }
};

TEST_F(InstallerSignatureTest, SignedByPublisherPasses) {
    const QString signedFile = sign("signer", "signed.exe");
    EXPECT_TRUE(trusting().verify(signedFile).has_value());
}

TEST_F(InstallerSignatureTest, EverythingElseFails) {
    const QString good = sign("signer", "signed.exe");
    QByteArray changed = TestEnv::readFile(good);
    // 0xC3 becomes 0x90, which changes the signed content but leaves the headers and the
    // certificate table intact.
    changed[0x200] = char(0x90);  // the section's first byte
    QByteArray appended = TestEnv::readFile(good) + "tail";
    // Bytes inside the certificate table that no signature covers, as its directory entry and
    // the entry's own length say: unsigned data after the PKCS#7 blob, and a second entry.
    const int tableEntry = 0x58 + 92 + 4 + 4 * 8;  // the tiny image's certificate directory
    // The directory entry is at 0x58 + 92 + 4 + 32 = 0xD8 and holds the table's file offset, then
    // its size. Growing that size by the tail keeps the table reaching to the end of the file, so
    // these files get past the check that "appended" fails.
    const auto grownTable = [&](const QByteArray& tail, bool intoFirstEntry) {
        QByteArray file = TestEnv::readFile(good);
        const quint32 table = qFromLittleEndian<quint32>(file.constData() + tableEntry);
        const quint32 size = qFromLittleEndian<quint32>(file.constData() + tableEntry + 4);
        qToLittleEndian<quint32>(size + tail.size(), file.data() + tableEntry + 4);
        // Growing the first entry's own length as well puts the tail inside that entry, behind the
        // signature. Left alone, the tail is read as a further entry.
        if (intoFirstEntry) {
            const quint32 length = qFromLittleEndian<quint32>(file.constData() + table);
            qToLittleEndian<quint32>(length + tail.size(), file.data() + table);
        }
        return file + tail;
    };
    // A well-formed entry: its length of 16 counts the 8-byte header and 8 bytes of content.
    // Revision and type follow the length at offsets 4 and 6.
    QByteArray secondEntry(16, 'x');
    qToLittleEndian<quint32>(16, secondEntry.data());
    qToLittleEndian<quint16>(0x0200, secondEntry.data() + 4);
    qToLittleEndian<quint16>(0x0002, secondEntry.data() + 6);
    // Entries are padded to a multiple of 8, so at most 7 zero bytes can be padding, and the row
    // with 8 zeros goes past that. The row trusted only by the test gives no authority file, which
    // shows that the good file passes elsewhere only because ca.pem is named.
    const struct {
        const char* name;
        QString file;
        InstallerSignature check;
        const char* reason;
    } cases[] = {
        {"one changed byte", TestEnv::writeFile("changed.exe", changed), trusting(),
         "changed after it was signed"},
        {"bytes after the signature", TestEnv::writeFile("appended.exe", appended), trusting(),
         "not at the end"},
        {"unsigned bytes after the PKCS#7 blob",
         TestEnv::writeFile("blob-tail.exe", grownTable("unsigned payload", true)), trusting(),
         "after the signature"},
        {"zero bytes past the padding after the blob",
         TestEnv::writeFile("blob-zeros.exe", grownTable(QByteArray(8, '\0'), true)), trusting(),
         "after the signature"},
        {"a second certificate table entry",
         TestEnv::writeFile("second-entry.exe", grownTable(secondEntry, false)), trusting(),
         "more than one entry"},
        {"unsigned", TestEnv::dir() + "/tiny.exe", trusting(), "not signed"},
        {"another publisher", sign("other", "other.exe"), trusting(), "another publisher"},
        {"untrusted authority", sign("stranger", "stranger.exe"), trusting(), "not trusted"},
        {"authority trusted only by the test", good,
         InstallerSignature(QString::fromLatin1(publisher)), "not trusted"},
        {"no publisher configured", good,
         InstallerSignature(std::nullopt, TestEnv::dir() + "/ca.pem"), "no publisher"},
        {"not a PE file", TestEnv::writeFile("script.exe", "#!/bin/sh\nexit 0\n"), trusting(),
         "not a valid PE image"},
        {"missing file", TestEnv::dir() + "/absent.exe", trusting(), "cannot be read"},
    };
    for (const auto& c : cases) {
        const Result<void> verdict = c.check.verify(c.file);
        ASSERT_FALSE(verdict.has_value()) << c.name;
        // Matching the reason shows that the intended check rejected the file. Without it, a row
        // could pass because some other check failed first.
        EXPECT_TRUE(verdict.error().text.contains(QLatin1String(c.reason)))
            << c.name << ": " << verdict.error().text.toStdString();
    }
}

}  // namespace
