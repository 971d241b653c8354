// The helper library of native/, through its C exports, in processes of its own (a client
// must be killable, and GSettings picks its back end once per process).
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include "platform/dll.h"
#include "support/test_env.h"

namespace {

const QString probe = QStringLiteral(TALVO_BIN_DIR "/talvo_native_probe");

void installLibrary() {
    QDir().mkpath(QStringLiteral("lib_win"));
    QFile::copy(QStringLiteral(TALVO_BIN_DIR "/lib_win/libtalvovpn.so"),
                QStringLiteral("lib_win/libtalvovpn.so"));
}

QProcessEnvironment keyfileSettings() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
    return env;
}

// Runs the probe with `commands` and gives its lines.
QStringList runProbe(const QStringList& commands,
                     const QProcessEnvironment& env = keyfileSettings()) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(TestEnv::dir());
    process.start(probe, commands);
    process.closeWriteChannel();
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
    }
    return QString::fromUtf8(process.readAllStandardOutput())
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

class NativeLibrary : public testing::Test {
protected:
    void SetUp() override { installLibrary(); }
};

TEST_F(NativeLibrary, SystemProxyIsSetReadBackAndCleared) {
    EXPECT_EQ(runProbe({QStringLiteral("set-proxy"), QStringLiteral("13500")}),
              QStringList{QStringLiteral("set success")});
    EXPECT_TRUE(
        QFile::exists(TestEnv::dir() + QStringLiteral("/.config/glib-2.0/settings/keyfile")));
    EXPECT_EQ(
        runProbe({QStringLiteral("read-proxy")}),
        QStringList{QStringLiteral("mode=manual http=127.0.0.1:13500 https=127.0.0.1:13500")});

    EXPECT_EQ(runProbe({QStringLiteral("clear-proxy")}),
              QStringList{QStringLiteral("clear success")});
    EXPECT_TRUE(
        runProbe({QStringLiteral("read-proxy")}).value(0).startsWith(QStringLiteral("mode=none ")));
}

TEST_F(NativeLibrary, CleanProxyClearsOnlyOurOwnSetting) {
    runProbe({QStringLiteral("set-proxy"), QStringLiteral("13999"), QStringLiteral("clean-proxy")});
    EXPECT_TRUE(
        runProbe({QStringLiteral("read-proxy")}).value(0).startsWith(QStringLiteral("mode=none ")));

    // A proxy the user set up survives both the clean-up at start and a disconnect.
    runProbe({QStringLiteral("user-proxy"), QStringLiteral("proxy.example"), QStringLiteral("3128"),
              QStringLiteral("clean-proxy"), QStringLiteral("clear-proxy")});
    EXPECT_TRUE(runProbe({QStringLiteral("read-proxy")})
                    .value(0)
                    .startsWith(QStringLiteral("mode=manual http=proxy.example:3128 ")));
}

TEST_F(NativeLibrary, WithoutDesktopProxySettingTheAnswerIsAnError) {
    QDir().mkpath(QStringLiteral("no-schemas"));
    QProcessEnvironment env = keyfileSettings();
    env.insert(QStringLiteral("XDG_DATA_DIRS"), TestEnv::dir() + QStringLiteral("/no-schemas"));
    env.remove(QStringLiteral("GSETTINGS_SCHEMA_DIR"));
    const QString answer =
        runProbe({QStringLiteral("set-proxy"), QStringLiteral("13500")}, env).value(0);
    EXPECT_TRUE(answer.startsWith(QStringLiteral("set Error"))) << answer.toStdString();
}

TEST_F(NativeLibrary, StopEndsEveryRecordedCoreWithTermThenKill) {
    const QStringList lines = runProbe({QStringLiteral("spawn"), QStringLiteral("assign"),
                                        QStringLiteral("spawn-stubborn"), QStringLiteral("assign"),
                                        QStringLiteral("stop"), QStringLiteral("reap")});
    ASSERT_EQ(lines.size(), 7) << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(lines[1], QStringLiteral("assign success"));
    EXPECT_EQ(lines[3], QStringLiteral("assign success"));
    EXPECT_EQ(lines[5], QStringLiteral("ended signal 15"));  // the core that heeds SIGTERM
    EXPECT_EQ(lines[6], QStringLiteral("ended signal 9"));   // the one that ignores it
}

TEST_F(NativeLibrary, AssigningAProcessThatDoesNotExistIsAnError) {
    // Above the kernel's largest process id, and no process id at all.
    const QStringList lines = runProbe({QStringLiteral("assign-pid"), QString::number(999999999),
                                        QStringLiteral("assign-pid"), QStringLiteral("0")});
    ASSERT_EQ(lines.size(), 2);
    for (const QString& line : lines) {
        EXPECT_TRUE(line.startsWith(QStringLiteral("assign Error: "))) << line.toStdString();
    }
}

// How a process adopted by this test ended: the signal that ended it, or -1.
int endingSignal(pid_t pid) {
    for (int i = 0; i < 400; ++i) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
        }
        QThread::msleep(25);
    }
    return -1;
}

TEST_F(NativeLibrary, RecordedCoresEndWhenTheClientIsKilled) {
    // Orphans come to this process, so it can tell how they ended.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    QProcess client;
    client.setProcessEnvironment(keyfileSettings());
    client.setWorkingDirectory(TestEnv::dir());
    client.start(
        probe, {QStringLiteral("spawn"), QStringLiteral("assign"), QStringLiteral("spawn-stubborn"),
                QStringLiteral("assign"), QStringLiteral("wait")});
    QStringList lines;
    while (lines.size() < 4 && client.waitForReadyRead(10000)) {
        while (client.canReadLine()) {
            lines.append(QString::fromUtf8(client.readLine()).trimmed());
        }
    }
    ASSERT_EQ(lines.size(), 4);
    ASSERT_EQ(lines[1], QStringLiteral("assign success"));
    ASSERT_EQ(lines[3], QStringLiteral("assign success"));
    const pid_t heeding = lines[0].mid(4).toInt();
    const pid_t stubborn = lines[2].mid(4).toInt();

    client.kill();  // SIGKILL: the client runs no code of its own after this
    client.waitForFinished();

    EXPECT_EQ(endingSignal(heeding), SIGTERM);
    EXPECT_EQ(endingSignal(stubborn), SIGKILL);
    prctl(PR_SET_CHILD_SUBREAPER, 0);
}

TEST_F(NativeLibrary, HousekeepingExports) {
    TestEnv::writeFile(QStringLiteral(".config/autostart/talvovpn.desktop"), "[Desktop Entry]\n");
    TestEnv::writeFile(QStringLiteral(".config/autostart/other.desktop"), "[Desktop Entry]\n");
    TestEnv::writeFile(QStringLiteral("lib_win/sing-box.log"), "old lines\n");
    TestEnv::writeFile(QStringLiteral("lib_win/talvovpn-native.log"), "old lines\n");

    Dll dll;
    EXPECT_EQ(dll.checkFirewallRule().value(), QStringLiteral("false"));
    EXPECT_EQ(dll.checkXrayFirewallRule().value(), QStringLiteral("false"));
    EXPECT_EQ(dll.addFirewallRule(QStringLiteral("/x/lib_win/sing-box")).value(),
              QStringLiteral("success"));
    EXPECT_EQ(dll.addXrayFirewallRule(QStringLiteral("/x/lib_win/xray")).value(),
              QStringLiteral("success"));
    EXPECT_TRUE(dll.deleteFirewallRule().ok());
    EXPECT_TRUE(dll.deleteXrayFirewallRule().ok());
    EXPECT_TRUE(dll.deleteAutorun().ok());
    EXPECT_TRUE(dll.truncateSingLog().ok());
    EXPECT_TRUE(dll.truncateDllLog().ok());

    EXPECT_TRUE(TestEnv::readFile(QStringLiteral("lib_win/sing-box.log")).isEmpty());
    EXPECT_TRUE(TestEnv::readFile(QStringLiteral("lib_win/talvovpn-native.log")).isEmpty());
    EXPECT_FALSE(QFile::exists(QStringLiteral(".config/autostart/talvovpn.desktop")));
    EXPECT_TRUE(QFile::exists(QStringLiteral(".config/autostart/other.desktop")));
}

TEST_F(NativeLibrary, TheLogsTruncationLeavesWhatALinkPointsAt) {
    const QString victim = TestEnv::writeFile(QStringLiteral("notes.txt"), "the user's own\n");
    QFile::link(victim, QStringLiteral("lib_win/sing-box.log"));
    Dll dll;
    EXPECT_TRUE(dll.truncateSingLog().ok());
    EXPECT_EQ(TestEnv::readFile(victim), "the user's own\n");
}

}  // namespace
