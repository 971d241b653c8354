/*
 * Runs UpdateDownload against servers on the local machine and checks which source delivers the
 * installer, whether it is verified and started, and with what text the dialog closes. The sources
 * are tried in order: the main HTTPS address, the reserve HTTPS address, then SFTP. A test sets
 * the answers and settings first, calls make() for a download with a fresh close spy, then usually
 * runToEnd(). Results are read back from ran.txt, the recorded close texts, the log, the request
 * lists and the count of verifications. The SFTP fixture builds on the HTTPS one, whose default
 * 404 answers let the sequence fall through to its server.
 */
#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <atomic>
#include <memory>

#include "backend/update_download.h"
#include "core/deployment_settings.h"
#include "core/log.h"
#include "fakes/fake_http_server.h"
#include "fakes/sftp_test_server.h"
#include "fakes/test_tls.h"
#include "support/small_disk.h"
#include "support/test_env.h"

using Reply = FakeHttpServer::Reply;

namespace {

// The main address ends in this name, the reserve request is expected to carry it, and the SFTP
// server stores its file under it, so all three have to agree.
const QString fileName = QStringLiteral("WINDOWS_TalvoVPN_1.4.8.exe");

// An installer that notes its argument in the working folder, then ends as told.
QByteArray installer(const char* tail = "exit 0") {
    // The note is written before the tail runs, so ran.txt appears even when the tail fails, as
    // with "exit 2". The path is relative, so the note lands in the working folder; started with
    // "/s", the script leaves "/s\n".
    return QByteArray("#!/bin/sh\necho \"$1\" > ran.txt\n") + tail + "\n";
}

Reply notFound() {
    return Reply::of(404, "no such file");
}

// Holds the two HTTPS servers, the settings and the recorded results for one test. Derived
// fixtures have to call this SetUp() first and then replace the settings they need changed.
class UpdateDownloadTest : public testing::Test {
protected:
    void SetUp() override {
        TestTls::trustInThisProcess();
        // Just the root is given here; the file name is added from the main address when the
        // reserve is asked.
        settings.reserveDownloadUrl = reserve.url(QStringLiteral("/"));
        // Nothing listens here; no test below gets this far unless it sets a server.
        settings.updateServerHost = QStringLiteral("127.0.0.1:%1").arg(unusedSsh.serverPort());
        settings.installerPublisher = QStringLiteral("Talvo Test Publisher");
    }

    // The main address names the server as "localhost", the reserve as 127.0.0.1, so that the
    // log can show which host name was hidden.
    QString mainUrl() const {
        return QStringLiteral("https://localhost:%1/dl/%2").arg(main.port()).arg(fileName);
    }

    // An empty url stands for mainUrl(). The verifier given to the download counts its calls and
    // then reads rejection at that moment: unset accepts the file, a text refuses it with that
    // text. It captures the fixture, so the download must not outlive it.
    std::unique_ptr<UpdateDownload> make(QString url = {}) {
        auto download = std::make_unique<UpdateDownload>(url.isEmpty() ? mainUrl() : url, settings,
                                                         [this](const QString&) -> Result<void> {
                                                             ++verifications;
                                                             if (rejection) {
                                                                 return failure(*rejection);
                                                             }
                                                             return {};
                                                         });
        // Replaces the spy of any earlier download, so closeTexts() speaks just for the one made
        // last.
        closes = std::make_unique<QSignalSpy>(download.get(), &UpdateDownload::closeRequested);
        return download;
    }

    // The spy is set up before the start, and its count is looked at before waiting: a download
    // refused at once may already have finished, and wait() would then sit out its 30 seconds for
    // a signal that has passed. A failed assertion here leaves this helper, not the calling test.
    static void runToEnd(UpdateDownload& download) {
        QSignalSpy finished(&download, &UpdateDownload::finished);
        download.downloadUpdate();
        ASSERT_TRUE(finished.count() > 0 || finished.wait(30000));
    }

    // One entry for each closeRequested, in order. An empty list means the dialog was left open,
    // while a single empty text means it was closed without an error to show.
    QStringList closeTexts() const {
        QStringList texts;
        for (const auto& args : *closes) {
            texts << args.at(0).toString();
        }
        return texts;
    }

    // Moves the case into a folder on a disk with no room left, where every write of the
    // update file fails. Gives why it cannot (then the case skips).
    QString workOnAFullDisk() {
        const QString folder = TestEnv::dir() + QStringLiteral("/full");
        fullDisk = std::make_unique<SmallDisk>(folder, 0);
        if (!fullDisk->ok()) {
            return fullDisk->why();
        }
        // Filling comes before the change of folder, so the disk has no room by the time the
        // download opens its file there.
        fullDisk->fill();
        // The update file is named relative to the working folder, so this is what sends its
        // writes to the full disk.
        QDir::setCurrent(folder);
        return {};
    }
    // Kept in the fixture so that the disk outlasts the download, which is a local of the test and
    // goes first.
    std::unique_ptr<SmallDisk> fullDisk;

    // Gives an empty text when there is no log file, so a check that something is absent needs a
    // check beside it that something else is present.
    static QString logText() {
        return Log::file() ? QString::fromUtf8(TestEnv::readFile(*Log::file())) : QString();
    }
    // Empty means the installer did not run. Tests that run several cases remove ran.txt before
    // each one, or an earlier run would count for the next.
    static QByteArray ran() {
        return TestEnv::readFile(TestEnv::dir() + QStringLiteral("/ran.txt"));
    }

    // With 404 as the default, a test that sets no answer falls through to the next source.
    Reply mainAnswer = notFound();
    Reply reserveAnswer = notFound();
    // The handler reads mainAnswer at each request, so a test may change it after the server has
    // started. The answers are declared before the servers and therefore outlive them.
    FakeHttpServer main{FakeHttpServer::Scheme::https,
                        [this](const FakeHttpServer::Request&) { return mainAnswer; }};
    FakeHttpServer reserve{FakeHttpServer::Scheme::https,
                           [this](const FakeHttpServer::Request&) { return reserveAnswer; }};
    // A bare listener that speaks no SSH. A connection waiting here would show that the SFTP step
    // was reached, which is how tests check that it was not.
    QTcpServer unusedSsh;
    DeploymentSettings settings;
    std::atomic<int> verifications = 0;
    // Unset accepts the installer; a text makes the verifier refuse it for that reason.
    std::optional<QString> rejection;
    std::unique_ptr<QSignalSpy> closes;

public:
    // The servers listen from construction on because SetUp() needs their port numbers to build
    // the addresses. Port 0 lets the system pick a free one.
    UpdateDownloadTest() {
        main.listen();
        reserve.listen();
        unusedSsh.listen(QHostAddress::LocalHost, 0);
    }
};

TEST_F(UpdateDownloadTest, MainAnswers404SoReserveIsUsedAndInstallerRuns) {
    reserveAnswer = Reply::of(200, installer());
    auto download = make();
    runToEnd(*download);

    ASSERT_EQ(reserve.requests.size(), 1);
    // The main address has the file under /dl/, yet the reserve is asked for it directly under its
    // own root: just the last part of the path is carried over.
    EXPECT_EQ(reserve.requests[0].target, "/" + fileName.toUtf8());
    EXPECT_EQ(ran(), "/s\n");
    EXPECT_EQ(verifications, 1);
    EXPECT_TRUE(closeTexts().isEmpty());  // the dialog stays while the installer takes over
    EXPECT_TRUE(download->isShown());
    EXPECT_EQ(download->totalBytes(), installer().size());
    EXPECT_EQ(download->receivedBytes(), installer().size());
    EXPECT_EQ(download->downloadPercent(), 100);
    EXPECT_EQ(download->segmentCount(), 20);
    EXPECT_TRUE(
        logText().contains(QStringLiteral("Message: Download update from main domain error: ")));
    // The reserve delivered, so it logs no error, and the SFTP address below saw no connection.
    EXPECT_FALSE(logText().contains(QStringLiteral("reserve domain error")));
    EXPECT_EQ(unusedSsh.hasPendingConnections(), false);
}

TEST_F(UpdateDownloadTest, FailedSourcesAreLoggedWithTheReserveHostHidden) {
    auto download = make();
    runToEnd(*download);  // both answer 404; SFTP finds nobody
    const QString log = logText();
    EXPECT_TRUE(log.contains(QStringLiteral("Download update from main domain error: ")));
    EXPECT_TRUE(log.contains(QStringLiteral("Download update from reserve domain error: ")));
    EXPECT_TRUE(log.contains(QStringLiteral("localhost")));  // the main host is not hidden
    EXPECT_FALSE(log.contains(QStringLiteral("127.0.0.1")));
    // Three sources failed, but the dialog is closed once, after the last of them.
    ASSERT_EQ(closeTexts().size(), 1);
    EXPECT_TRUE(closeTexts()[0].startsWith(UpdateDownload::downloadErrorText))
        << closeTexts()[0].toStdString();
    EXPECT_EQ(verifications, 0);
}

TEST_F(UpdateDownloadTest, InstallerOutcomes) {
    // Each case lets the main address deliver a file and varies what happens next. Exit code 0 is
    // not enough for success: the script that writes "oops" to standard error also ends in "run
    // update failed". The refused signature has runs set to false, since verification comes before
    // the start.
    const struct {
        const char* name;
        QByteArray body;
        std::optional<QString> rejection;
        std::optional<QString> closeText;  // none: the dialog stays open
        bool runs;
    } cases[] = {
        {"clean run", installer(), std::nullopt, std::nullopt, true},
        {"exit code 2", installer("exit 2"), std::nullopt,
         QStringLiteral("Error: run update failed. Exit code: 2"), true},
        {"exit 0 with standard error", installer("echo oops >&2; exit 0"), std::nullopt,
         QStringLiteral("Error: run update failed"), true},
        {"signature refused", installer(), QStringLiteral("signed by someone else"),
         UpdateDownload::signatureErrorText, false},
        {"cannot be started", "\x7f\x01 not a program", std::nullopt,
         UpdateDownload::unknownRunErrorText, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the note of the "clean run" case would make the later cases look as if
        // their installer had run.
        QFile::remove(TestEnv::dir() + QStringLiteral("/ran.txt"));
        mainAnswer = Reply::of(200, c.body);
        rejection = c.rejection;
        auto download = make();
        runToEnd(*download);
        EXPECT_EQ(!ran().isEmpty(), c.runs);
        if (c.closeText) {
            ASSERT_EQ(closeTexts().size(), 1);
            // Compared by its beginning, since details may follow the fixed part of the text.
            EXPECT_TRUE(closeTexts()[0].startsWith(*c.closeText)) << closeTexts()[0].toStdString();
            EXPECT_FALSE(download->isShown());
        } else {
            EXPECT_TRUE(closeTexts().isEmpty());
        }
        // The main address did deliver a file; an installer that is refused or fails is no reason
        // to ask another source.
        EXPECT_TRUE(reserve.requests.isEmpty());
    }
}

TEST_F(UpdateDownloadTest, MissingUpdateFile) {
    auto download = make();
    // Called without any download before it, so the working folder holds no update file.
    QCoro::waitFor(download->runUpdate());
    EXPECT_EQ(closeTexts(), QStringList{QStringLiteral("Update file not found")});
}

TEST_F(UpdateDownloadTest, CancelDuringMainDownloadTriesNothingMore) {
    mainAnswer = Reply::of(200, QByteArray(100000, 'x'));
    mainAnswer.sendOnly = 1000;  // then the line stays open
    reserveAnswer = Reply::of(200, installer());
    auto download = make();
    QObject::connect(download.get(), &UpdateDownload::changed, download.get(),
                     [d = download.get()] {
                         // The first test waits until bytes have arrived, so the cancel falls in
                         // the middle of the transfer. Cancelling hides the dialog, so the second
                         // keeps a later change from cancelling again.
                         if (d->receivedBytes() > 0 && d->isShown()) {
                             d->candel();
                         }
                     });
    runToEnd(*download);
    EXPECT_EQ(closeTexts(), QStringList{QString()});  // closed, no error dialog
    // A cancel ends the whole sequence, not just the current source: the reserve had a good
    // installer ready and was still not asked.
    EXPECT_TRUE(reserve.requests.isEmpty());
    EXPECT_FALSE(unusedSsh.hasPendingConnections());
    EXPECT_EQ(verifications, 0);
    EXPECT_TRUE(ran().isEmpty());
    QCoro::waitFor(download->runUpdate());  // does nothing after a cancel
    EXPECT_EQ(verifications, 0);
}

TEST_F(UpdateDownloadTest, DeletedDuringDownloadIsNotTouched) {
    mainAnswer = Reply::of(200, QByteArray(100000, 'x'));
    // 1000 of 100000 bytes are sent and the line stays open, so the download is still under way
    // when it is deleted.
    mainAnswer.sendOnly = 1000;
    auto download = make();
    QSignalSpy progressed(download.get(), &UpdateDownload::changed);
    // The task is kept so that its end can be checked after the object is gone.
    const QCoro::Task<> sequence = download->downloadUpdate();
    ASSERT_TRUE(progressed.wait(10000));
    // The spy watches the download, so it is dropped first.
    closes.reset();
    download.reset();
    // It ended with the object, rather than waiting for ever for an answer that went with it.
    EXPECT_TRUE(sequence.isReady());
    // The suspended download resumed inside the destructor; what it may have queued is
    // delivered now and must find nothing to touch.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Outside a running event loop, processEvents() leaves deferred deletions alone, which is why
    // those are sent separately just before.
    QCoreApplication::processEvents();
    EXPECT_TRUE(reserve.requests.isEmpty());
}

TEST_F(UpdateDownloadTest, DialogClosedBesideItMeansNoInstaller) {
    mainAnswer = Reply::of(200, installer());
    auto download = make();
    // Unlike candel(), dismiss() hides the dialog but lets the download go on; the file arrives
    // and is then not started. No closeRequested follows, as the dialog is already gone.
    download->dismiss();
    runToEnd(*download);
    EXPECT_TRUE(QFile::exists(UpdateDownload::localFileName));  // the download went on
    EXPECT_TRUE(ran().isEmpty());
    EXPECT_TRUE(closeTexts().isEmpty());
}

TEST_F(UpdateDownloadTest, ShownAgainAfterAClickBesideItTheInstallerRuns) {
    mainAnswer = Reply::of(200, installer());
    auto download = make();
    download->dismiss();
    download->reshow();
    // True even before downloadUpdate() is called: isRunning() tells that the download has not
    // ended or been cancelled.
    EXPECT_TRUE(download->isRunning());
    runToEnd(*download);
    EXPECT_EQ(ran(), "/s\n");
    EXPECT_FALSE(download->isRunning());
    download->reshow();  // an ended download is not shown again

    // A cancel is final, in contrast to dismiss(): reshow() brings back neither the dialog nor the
    // running state.
    auto cancelled = make();
    cancelled->candel();
    cancelled->reshow();
    EXPECT_FALSE(cancelled->isShown());
    EXPECT_FALSE(cancelled->isRunning());
}

TEST_F(UpdateDownloadTest, AnswerWithoutLengthShowsNoPercent) {
    // The padding sits behind "#", as a shell comment after "exit 0", so the file grows large and
    // still runs as a script.
    mainAnswer = Reply::of(200, installer() + "#" + QByteArray(300000, 'x') + "\n");
    mainAnswer.sendLength = false;
    auto download = make();
    QList<std::pair<qint64, int>> seen;  // total, percent
    QObject::connect(download.get(), &UpdateDownload::changed, download.get(),
                     [&seen, d = download.get()] {
                         seen.append({d->totalBytes(), d->downloadPercent()});
                     });
    runToEnd(*download);
    // With no change recorded, the loop below would pass without checking anything.
    ASSERT_FALSE(seen.isEmpty());
    for (const auto& [total, percent] : seen) {
        EXPECT_EQ(total, -1);
        EXPECT_EQ(percent, 0);
    }
    EXPECT_EQ(ran(), "/s\n");
}

TEST_F(UpdateDownloadTest, AddressWithoutFileNameEndsWithAnError) {
    // The path does end in an .exe name, so it is the form of the name that is refused. The
    // reserve request needs that name too, so it is not sent either.
    auto download = make(main.url(QStringLiteral("/installer.exe")));
    runToEnd(*download);
    EXPECT_TRUE(reserve.requests.isEmpty());
    EXPECT_EQ(closeTexts(),
              QStringList{UpdateDownload::downloadErrorText +
                          QStringLiteral("the download address names no installer file")});
}

// Without an SFTP server nothing was connected, so "ssh socket was not created" would name a
// source that was never tried: the last source that was asked gives the text.
TEST_F(UpdateDownloadTest, WithoutAnUpdateServerTheLastSourceTriedGivesTheText) {
    // With a reserve, its error gives the text, with the host shown as "reserve" in place of
    // 127.0.0.1. Without one, the missing reserve does not count as a source that was tried, so
    // the text of the main address stays and "no address is configured" must not replace it.
    const struct {
        const char* name;
        bool reserve;
        const char* mentions;  // in the text after "Download update file error: "
        const char* hides;     // never in it
    } cases[] = {
        {"reserve tried last", true, "https://reserve:", "127.0.0.1"},
        {"no reserve configured", false, "https://localhost:", "no address is configured"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings.updateServerHost.reset();
        // Cleared in each round so that the reserve of the first case does not carry over into the
        // second.
        settings.reserveDownloadUrl.reset();
        if (c.reserve) {
            settings.reserveDownloadUrl = reserve.url(QStringLiteral("/"));
        }
        auto download = make();
        runToEnd(*download);
        ASSERT_EQ(closeTexts().size(), 1);
        const QString text = closeTexts()[0];
        EXPECT_TRUE(text.startsWith(UpdateDownload::downloadErrorText)) << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String(c.mentions))) << text.toStdString();
        EXPECT_FALSE(text.contains(QLatin1String(c.hides))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("ssh socket"))) << text.toStdString();
    }
}

// An installer is fetched over HTTPS only: a plain-HTTP address, a redirect that leaves HTTPS
// and a data: address are refused before any byte is taken (and update.exe is left alone), the
// reserve source is asked next, and a redirect from HTTPS to HTTPS is still followed.
TEST_F(UpdateDownloadTest, OnlyHttpsAddressesAndRedirectsAreFollowed) {
    // Its script works like any other but carries a remark in a shell comment, so the file's
    // content shows whether it came from here.
    FakeHttpServer plain{FakeHttpServer::Scheme::http, [](const FakeHttpServer::Request&) {
                             return Reply::of(200, installer("exit 0 # fetched in the clear"));
                         }};
    FakeHttpServer mirror{FakeHttpServer::Scheme::https, [](const FakeHttpServer::Request&) {
                              return Reply::of(200, installer());
                          }};
    ASSERT_TRUE(plain.listen());
    ASSERT_TRUE(mirror.listen());
    const auto redirectTo = [](const QString& target) {
        Reply reply = Reply::of(302, {});
        reply.headers.append({"Location", target.toUtf8()});
        return reply;
    };
    const QString plainInstaller = plain.url(QStringLiteral("/dl/") + fileName);
    // In the three cases with fromMain false the reserve has to step in. The data: address carries
    // the file name after "#", so that the reserve can still be asked for it.
    const struct {
        const char* name;
        QString mainUrl;
        Reply mainAnswer;
        bool refusedAtOnce;  // decided before anything is asked of the network
        bool fromMain;
    } cases[] = {
        {"plain-HTTP address", plainInstaller, notFound(), true, false},
        {"data: address",
         QStringLiteral("data:application/octet-stream;base64,") +
             QString::fromLatin1(installer().toBase64()) + QStringLiteral("#") + fileName,
         notFound(), true, false},
        {"redirect to plain HTTP", mainUrl(), redirectTo(plainInstaller), false, false},
        {"redirect to HTTPS", mainUrl(), redirectTo(mirror.url(QStringLiteral("/") + fileName)),
         false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(TestEnv::dir() + QStringLiteral("/ran.txt"));
        // A file from before is put in place to show that an address refused at once does not even
        // open the update file for writing.
        TestEnv::writeFile(UpdateDownload::localFileName, "the previous file");
        mainAnswer = c.mainAnswer;
        reserveAnswer = Reply::of(200, installer());
        // The servers serve all cases, so their request lists are emptied to count for one case
        // alone.
        reserve.requests.clear();
        plain.requests.clear();
        auto download = make(c.mainUrl);
        // Runs the main source alone first; runToEnd() below then goes through the full sequence
        // with the same download. Here main is the task and hides the fixture's server of that
        // name.
        QCoro::Task<bool> main = download->downloadUpdateHTTPS(c.mainUrl);
        if (c.refusedAtOnce) {
            // No event loop has run since the call, so a task that is already done cannot have
            // waited for the network.
            EXPECT_TRUE(main.isReady());
            EXPECT_EQ(TestEnv::readFile(UpdateDownload::localFileName), "the previous file");
        }
        EXPECT_EQ(QCoro::waitFor(std::move(main)), c.fromMain);
        runToEnd(*download);
        EXPECT_TRUE(plain.requests.isEmpty());
        // The single call above asks no reserve, so the one request counted here comes from the
        // full sequence.
        EXPECT_EQ(reserve.requests.size(), c.fromMain ? 0 : 1);
        EXPECT_EQ(ran(), "/s\n");
        EXPECT_FALSE(TestEnv::readFile(UpdateDownload::localFileName).contains("in the clear"));
        if (!c.fromMain) {
            EXPECT_TRUE(logText().contains(QStringLiteral("main domain error: ")));
        }
    }
}

TEST(UpdateProgress, PercentAndSegments) {
    // Percent is rounded down, and the segments are one for each started 5 percent: 2 of 3 gives
    // 66, and 66 / 5 = 13.2 makes 14 segments. So 999 of 1000 shows 99 percent with all 20
    // segments lit. A total of 0 or -1 gives 0 for both, with no division by it.
    const struct {
        qint64 received, total;
        int percent, segments;
    } cases[] = {
        {0, 0, 0, 0},   {500, 0, 0, 0},    {500, -1, 0, 0},     {0, 100, 0, 0},
        {1, 100, 1, 1}, {5, 100, 5, 1},    {6, 100, 6, 2},      {10, 100, 10, 2},
        {2, 3, 66, 14}, {63, 100, 63, 13}, {999, 1000, 99, 20}, {100, 100, 100, 20},
    };
    for (const auto& c : cases) {
        const int percent = UpdateDownload::percentOf(c.received, c.total);
        EXPECT_EQ(percent, c.percent) << c.received << "/" << c.total;
        EXPECT_EQ(UpdateDownload::segmentsFor(percent), c.segments) << percent;
    }
}

// The same fixture with a real SFTP server in place of the silent port. The HTTPS answers stay at
// 404, so the sequence reaches SFTP unless a test says otherwise.
class SftpUpdateTest : public UpdateDownloadTest {
protected:
    void SetUp() override {
        UpdateDownloadTest::SetUp();
        const QString reason = server.start();
        if (!reason.isEmpty()) {
            // A skip in SetUp() also keeps the test body from running, so tests on this fixture
            // may rely on the server.
            GTEST_SKIP() << "SFTP test skipped: " << reason.toStdString();
        }
        settings.updateServerHost = server.hostAndPort();
        settings.updateServerPrivateKey = server.privateKey();
        settings.updateServerHostKey = server.hostKeyLine();
        // Larger than several reads in flight, to cross chunk boundaries.
        remote = installer() + "#" + QByteArray(700001, 'y') + "\n";
        server.putFile(fileName, remote);
    }
    SftpTestServer server;
    QByteArray remote;
};

TEST_F(SftpUpdateTest, BothHttpsSourcesFailSoSftpIsUsed) {
    // The host key is accepted in three forms: the plain key line, its fingerprint, and the line
    // with "[host]:port" in front.
    const QStringList hostKeys = {
        server.hostKeyLine(), server.hostKeyFingerprint(),
        QStringLiteral("[127.0.0.1]:%1 ").arg(server.port()) + server.hostKeyLine()};
    for (const QString& hostKey : hostKeys) {
        SCOPED_TRACE(hostKey.toStdString());
        QFile::remove(TestEnv::dir() + QStringLiteral("/ran.txt"));
        settings.updateServerHostKey = hostKey;
        auto download = make();
        // Taken from the change signals, so it shows that the size was known while the download
        // was still reporting progress.
        qint64 totalSeen = 0;
        QObject::connect(download.get(), &UpdateDownload::changed, download.get(),
                         [&totalSeen, d = download.get()] { totalSeen = d->totalBytes(); });
        runToEnd(*download);
        EXPECT_EQ(totalSeen, remote.size());  // the remote file's size gives the progress
        EXPECT_EQ(download->receivedBytes(), remote.size());
        EXPECT_EQ(TestEnv::readFile(UpdateDownload::localFileName), remote);
        EXPECT_EQ(closeTexts(), QStringList{QString()});  // the download closed the dialog
        EXPECT_EQ(ran(), "/s\n");
    }
}

TEST_F(SftpUpdateTest, FailuresEndWithTheirText) {
    // Each case breaks one thing and leaves the rest valid, so the text can be tied to its cause.
    // A missing host key ends the download just as a wrong one does; the server is not accepted
    // unchecked.
    const struct {
        const char* name;
        QString hostKey;
        QString privateKeyOverride;
        QString remoteName;
        const char* mentions;
    } cases[] = {
        {"another host key", server.otherHostKeyLine(), {}, fileName, "host key does not match"},
        {"no host key configured", QString(), {}, fileName, "host key cannot be read"},
        {"login key not accepted", server.hostKeyLine(), QStringLiteral("not a key"), fileName,
         "private key"},
        {"no such remote file",
         server.hostKeyLine(),
         {},
         QStringLiteral("WINDOWS_TalvoVPN_0.exe"),
         "cannot open /files/WINDOWS_TalvoVPN_0.exe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings.updateServerHostKey = c.hostKey;
        settings.updateServerPrivateKey =
            c.privateKeyOverride.isEmpty() ? server.privateKey() : c.privateKeyOverride;
        // The last part of the main address also names the remote file, so a different name here
        // makes SFTP look for a file that is not there.
        auto download =
            make(QStringLiteral("https://localhost:%1/dl/%2").arg(main.port()).arg(c.remoteName));
        runToEnd(*download);
        ASSERT_EQ(closeTexts().size(), 1);
        EXPECT_TRUE(closeTexts()[0].startsWith(QStringLiteral("Download update file error: ")));
        EXPECT_TRUE(closeTexts()[0].contains(QLatin1String(c.mentions)))
            << closeTexts()[0].toStdString();
        EXPECT_TRUE(ran().isEmpty());
        EXPECT_EQ(verifications, 0);
    }
}

TEST_F(SftpUpdateTest, DeletedDuringSftpDownloadStopsTheWorker) {
    auto download = make();
    QObject::connect(download.get(), &UpdateDownload::changed, download.get(), [this, &download] {
        if (download && download->receivedBytes() > 0) {
            closes.reset();
            // This runs inside a signal of the download, so it is deleted later, not at once,
            // which would destroy it while it is still emitting. release() leaves the pointer
            // null, and the check above then ignores further changes.
            download.release()->deleteLater();
        }
    });
    // Connected before the start, since the deletion can follow any change signal from then on.
    QSignalSpy destroyed(download.get(), &QObject::destroyed);
    const QCoro::Task<> sequence = download->downloadUpdate();
    ASSERT_TRUE(destroyed.wait(30000));
    EXPECT_TRUE(sequence.isReady());
    // The worker was joined by the destructor; what it posted before is delivered now.
    QCoreApplication::processEvents();
    EXPECT_TRUE(ran().isEmpty());
}

TEST_F(SftpUpdateTest, LocalFileThatCannotBeClosedReplacesTheCause) {
    if (const QString why = workOnAFullDisk(); !why.isEmpty()) {
        GTEST_SKIP() << why.toStdString();
    }
    auto download = make();
    QObject::connect(download.get(), &UpdateDownload::changed, download.get(),
                     [d = download.get()] {
                         // From the second chunk on, the first one has gone to the file.
                         if (d->receivedBytes() > 32768 && d->isShown()) {
                             // This text would normally be the one shown. The cancel closes the
                             // local file, that fails on the full disk, and the close error takes
                             // its place.
                             d->candel(QStringLiteral("Download update file error: the cause"));
                         }
                     });
    runToEnd(*download);
    EXPECT_EQ(closeTexts(), QStringList{QStringLiteral("Close local file error")});
    EXPECT_TRUE(ran().isEmpty());
}

TEST_F(SftpUpdateTest, LocalFileThatCannotBeClosedStopsTheInstaller) {
    // Replaces the large file under the same name. With so few bytes no write fails during the
    // transfer; the lack of room shows when the file is closed, which must still stop the
    // installer.
    server.putFile(fileName, installer());  // small enough to sit in the write buffer
    if (const QString why = workOnAFullDisk(); !why.isEmpty()) {
        GTEST_SKIP() << why.toStdString();
    }
    auto download = make();
    runToEnd(*download);
    EXPECT_EQ(closeTexts(), QStringList{QStringLiteral("Close local file error")});
    EXPECT_TRUE(ran().isEmpty());
    // Nothing cut is left to be run later.
    EXPECT_FALSE(QFile::exists(UpdateDownload::localFileName));
}

TEST_F(UpdateDownloadTest, AFullDiskLeavesNoCutUpdateFile) {
    // The HTTPS counterpart: the main address answers properly, and the failure comes from
    // writing. The reserve answers 404 and SFTP is not served, so no later source can supply a
    // file.
    mainAnswer = Reply::of(200, installer() + "#" + QByteArray(300000, 'y') + "\n");
    if (const QString why = workOnAFullDisk(); !why.isEmpty()) {
        GTEST_SKIP() << why.toStdString();
    }
    auto download = make();
    runToEnd(*download);
    EXPECT_TRUE(
        logText().contains(QStringLiteral("Download update from main domain error: "
                                          "cannot write update.exe")))
        << logText().toStdString();
    EXPECT_FALSE(QFile::exists(UpdateDownload::localFileName));
    EXPECT_EQ(verifications, 0);
}

}  // namespace
