#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include "support/test_env.h"

#include <sys/stat.h>

namespace {

struct Result {
    int exitCode = -1;
    QString out;
    QString err;
};

Result search(const QStringList& args) {
    QProcess process;
    process.start(QStringLiteral(TALVO_BIN_DIR "/talvovpn-cli"),
                  QStringList{QStringLiteral("search")} + args);
    EXPECT_TRUE(process.waitForFinished(60000));
    Result result;
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// The title goes into the JSON unescaped, so it must hold no quotes or backslashes.
QString server(const QString& title) {
    return QStringLiteral(R"({"staticLink": "vless://u@h:443#x", "tag": "t", "title": "%1",
        "location": null, "address": "h", "port": 443, "uuid": "u", "publicKey": "p",
        "shortId": "s", "fingerprint": "f", "flow": null, "type": "tcp", "xhttpParams": null,
        "tags": []})")
        .arg(title);
}

QString keyFile(const QStringList& titles) {
    QStringList servers;
    for (const QString& title : titles) {
        servers.append(server(title));
    }
    return TestEnv::writeFile(
        QStringLiteral("key.json"),
        QStringLiteral(R"({"id": "k", "title": "Key", "subscriptionLink": null,
            "vlessStatics": [%1], "overrideSni": "sni.example"})")
            .arg(servers.join(QLatin1Char(',')))
            .toUtf8());
}

}  // namespace

TEST(SearchCommand, PrintsScoreAndTitleInThePickersOrder) {
    const QString key = keyFile({QStringLiteral("Germany"), QStringLiteral("Austria"),
                                 QStringLiteral("Finland"), QStringLiteral("Россия 1 Москва")});
    // A server scoring 0 is still listed, last: the query orders the list and does not filter it.
    const Result result = search({QStringLiteral("--key"), key, QStringLiteral("fin")});
    EXPECT_EQ(result.exitCode, 0);
    // Equal scores come in the reverse of the key's order.
    EXPECT_EQ(result.out, QString::fromUtf8("90\tFinland\n30\tAustria\n30\tGermany\n"
                                            "0\tРоссия 1 Москва\n"));
}

TEST(SearchCommand, RefusesWhatIsNotOneKey) {
    EXPECT_EQ(search({QStringLiteral("--key"),
                      TestEnv::writeFile(QStringLiteral("list.json"), "[]"), QStringLiteral("a")})
                  .exitCode,
              1);
    EXPECT_EQ(search({QStringLiteral("--key"), QStringLiteral("missing.json"), QStringLiteral("a")})
                  .exitCode,
              1);
    // Without --key the arguments themselves are wrong, which gives 2; an unusable key file gives
    // 1.
    EXPECT_EQ(search({QStringLiteral("fin")}).exitCode, 2);
}

TEST(SearchCommand, RefusesAKeyFileThatIsNotARegularFileOrTooLarge) {
    const QString fifo = TestEnv::dir() + QStringLiteral("/fifo");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString big = TestEnv::writeFile(QStringLiteral("big.json"), "{}");
    ASSERT_TRUE(QFile(big).resize(17 * 1024 * 1024));
    const struct {
        QString path;
        const char* says;
    } cases[] = {
        {fifo, "not a regular file"},  // nobody writes to it: it would be waited on
        {QStringLiteral("/dev/zero"), "not a regular file"},  // it never ends
        {big, "larger than 16 MiB"},
    };
    for (const auto& c : cases) {
        const Result result = search({QStringLiteral("--key"), c.path, QStringLiteral("a")});
        EXPECT_EQ(result.exitCode, 1) << c.path.toStdString();
        EXPECT_TRUE(result.err.contains(QLatin1String(c.says)))
            << c.path.toStdString() << ": " << result.err.toStdString();
        EXPECT_TRUE(result.out.isEmpty());
    }
}
