/*
 * Launches the fake xray and sing-box programs as child processes and checks what they report,
 * print and count. startFake writes a script and a config, starts the program and polls until its
 * start record can be read; the record and the process then live together in a Started object. The
 * tests go on to talk to the process by signal or over HTTP on a free loopback port, and read the
 * effects from its standard error or from files in lib_win.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <qcoro/qcoronetworkreply.h>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTest>

#include "support/fake_cores.h"
#include "support/test_env.h"

// The fakes stand in for the real cores in the controller's tests; these cases pin down the
// behaviour those tests rely on.

namespace {

QString libWin() {
    return TestEnv::dir() + QStringLiteral("/lib_win");
}

// Owns one running fake. The destructor kills it and waits, so a failed ASSERT that leaves the
// test early does not leave a process behind. info stays empty if no start record appeared.
struct Started {
    QProcess process;
    std::optional<QJsonObject> info;
    ~Started() {
        process.kill();
        process.waitForFinished();
    }
};

// Both files are written before the launch, so they are in place whenever the process looks for
// them. A timeout is not reported here: callers have to check info before using it.
void startFake(Started& fake, const QString& program, const QString& name, const QByteArray& config,
               const QByteArray& script) {
    TestEnv::writeFile(QStringLiteral("lib_win/%1.json").arg(name), script);
    TestEnv::writeFile(QStringLiteral("lib_win/config.json"), config);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FAKE_CORE_MARK"), QStringLiteral("marked"));
    fake.process.setProcessEnvironment(env);
    // The config path in the arguments is relative and resolves only from this directory.
    fake.process.setWorkingDirectory(TestEnv::dir());
    fake.process.start(program, {"run", "-c", "lib_win/config.json"});
    (void)QTest::qWaitFor(
        [&] { return (fake.info = FakeCores::started(libWin(), name)).has_value(); }, 10000);
}

QByteArray singBoxConfig(int port) {
    return QStringLiteral(
               R"({"experimental":{"clash_api":{"external_controller":"127.0.0.1:%1"}}})")
        .arg(port)
        .toUtf8();
}

// Here the port is a bare JSON number, while the sing-box config holds it inside an address
// string.
QByteArray xrayConfig(int port) {
    return QStringLiteral(R"({"inbounds":[{"tag":"api-in","listen":"127.0.0.1","port":%1}]})")
        .arg(port)
        .toUtf8();
}

}  // namespace

TEST(FakeCores, ReportHowTheyWereStartedAndPrintFatalWhenTold) {
    const struct {
        QString program;
        QString name;
        QByteArray (*config)(int);
    } fakes[] = {
        {FakeCores::fakeXrayProgram(), "fake_xray", xrayConfig},
        {FakeCores::fakeSingBoxProgram(), "fake_sing_box", singBoxConfig},
    };
    for (const auto& f : fakes) {
        Started fake;
        startFake(fake, f.program, f.name, f.config(FakeCores::freeLoopbackPort()),
                  R"({"fatal":"FATAL: scripted","fatalAfterMs":0})");
        ASSERT_TRUE(fake.info) << f.name.toStdString();
        // Matching process ids show that the record was written by this process and not by an
        // earlier run.
        EXPECT_EQ(fake.info->value("pid").toInteger(), fake.process.processId());
        EXPECT_EQ(fake.info->value("cwd").toString(), TestEnv::dir());
        EXPECT_EQ(fake.info->value("args").toArray(),
                  QJsonArray({"run", "-c", "lib_win/config.json"}));
        EXPECT_EQ(fake.info->value("mark").toString(), QStringLiteral("marked"));
        // Each poll takes what has arrived out of the buffer, so the wait after SIGUSR1 needs a
        // newly printed line.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return fake.process.readAllStandardError().contains("FATAL: scripted"); }, 5000));

        ::kill(static_cast<pid_t>(fake.process.processId()), SIGUSR1);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return fake.process.readAllStandardError().contains("FATAL: scripted"); }, 5000));
        // Printing the fatal line does not end the fake; it runs until it is killed.
        EXPECT_TRUE(FakeCores::isRunning(fake.process.processId()));
        fake.process.kill();
        fake.process.waitForFinished();
        EXPECT_FALSE(FakeCores::isRunning(fake.process.processId()));
    }
}

TEST(FakeCores, SingBoxCountsConnectionResets) {
    const int port = FakeCores::freeLoopbackPort();
    Started fake;
    startFake(fake, FakeCores::fakeSingBoxProgram(), "fake_sing_box", singBoxConfig(port), "{}");
    ASSERT_TRUE(fake.info);
    QNetworkAccessManager manager;
    // A proxy configured on the machine must not take the loopback request.
    manager.setProxy(QNetworkProxy::NoProxy);
    for (int expected = 1; expected <= 2; ++expected) {
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/connections/").arg(port)));
        std::unique_ptr<QNetworkReply> reply(manager.sendCustomRequest(request, "DELETE"));
        QCoro::waitFor(qCoro(reply.get()).waitForFinished());
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 204);
        // The file is read as soon as the answer is in, so the count has to be written before the
        // fake replies. Two rounds, giving 1 and then 2, show that it adds up.
        EXPECT_EQ(TestEnv::readFile(libWin() + "/fake_sing_box_deletes.txt"),
                  QByteArray::number(expected));
    }
}
