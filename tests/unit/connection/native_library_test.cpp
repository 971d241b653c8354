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

// A separate program that runs the commands given as arguments in order and prints its answers as
// lines, which the tests below compare.
const QString probe = QStringLiteral(TALVO_BIN_DIR "/talvo_native_probe");

// QFile::copy does not create folders, so lib_win is made first. It does not overwrite either, so
// a copy already there stays.
void installLibrary() {
    QDir().mkpath(QStringLiteral("lib_win"));
    QFile::copy(QStringLiteral(TALVO_BIN_DIR "/lib_win/libtalvovpn.so"),
                QStringLiteral("lib_win/libtalvovpn.so"));
}

// GNOME's settings in the case's home, on no particular desktop and without a session bus.
QProcessEnvironment keyfileSettings() {
    // The keyfile back end stores settings in a plain file, so one probe process can read what an
    // earlier one set. The variables removed below describe the desktop of whoever runs the tests
    // and would otherwise steer which setting is chosen.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
    for (const char* name : {"XDG_CURRENT_DESKTOP", "KDE_FULL_SESSION", "DBUS_SESSION_BUS_ADDRESS",
                             "XDG_CONFIG_DIRS"}) {
        env.remove(QString::fromLatin1(name));
    }
    return env;
}

// XDG_CURRENT_DESKTOP may hold one name or a list split by colons, such as "ubuntu:GNOME".
QProcessEnvironment onDesktop(const QString& desktop) {
    QProcessEnvironment env = keyfileSettings();
    env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), desktop);
    return env;
}

// A settings store GNOME's schemas are not found in.
QProcessEnvironment withoutGnomeSchemas(QProcessEnvironment env) {
    // GSettings looks for schemas below the folders of XDG_DATA_DIRS, so pointing it at an empty
    // folder hides the installed ones. GSETTINGS_SCHEMA_DIR names a further place and has to go as
    // well.
    QDir().mkpath(QStringLiteral("no-schemas"));
    env.insert(QStringLiteral("XDG_DATA_DIRS"), TestEnv::dir() + QStringLiteral("/no-schemas"));
    env.remove(QStringLiteral("GSETTINGS_SCHEMA_DIR"));
    return env;
}

// Relative on purpose of use: the tests open it from their working folder, and the probe's error
// text shows it below TestEnv::dir().
const QString kioslaverc = QStringLiteral(".config/kioslaverc");

// KDE's proxy type as the user's kioslaverc gives it (the file's last such line), or "missing".
QString kdeProxyType() {
    // Group names are compared whole, so a ProxyType below "[Proxy Settings][Extra]" is not taken
    // for the user's setting. A missing file and a file without the entry both give "missing".
    QString type = QStringLiteral("missing");
    QString group;
    for (const QString& line : QString::fromUtf8(TestEnv::readFile(kioslaverc)).split('\n')) {
        if (line.startsWith(QLatin1Char('['))) {
            group = line;
        } else if (group == QLatin1String("[Proxy Settings]") &&
                   line.startsWith(QLatin1String("ProxyType="))) {
            // Skips the ten characters of "ProxyType=".
            type = line.mid(10);
        }
    }
    return type;
}

// Runs the probe with `commands` and gives its lines.
QStringList runProbe(const QStringList& commands,
                     const QProcessEnvironment& env = keyfileSettings()) {
    // Each call is a new process, so whatever a later call reads must have been stored outside the
    // earlier one.
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(TestEnv::dir());
    process.start(probe, commands);
    // Ends the probe's standard input, so that reading from it cannot block.
    process.closeWriteChannel();
    // A probe that hangs is killed after 30 seconds, and the lines it printed so far are returned;
    // the caller's comparison then fails instead of the whole run standing still.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
    }
    // The newline after the last line would otherwise add an empty entry. Callers that take
    // value(0) get an empty string when there was no output.
    return QString::fromUtf8(process.readAllStandardOutput())
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Puts the real library in place before each case, for the probe and for the cases that use Dll
// directly.
class NativeLibrary : public testing::Test {
protected:
    void SetUp() override { installLibrary(); }
};

TEST_F(NativeLibrary, SystemProxyIsSetReadBackAndCleared) {
    EXPECT_EQ(runProbe({QStringLiteral("set-proxy"), QStringLiteral("13500")}),
              QStringList{QStringLiteral("set success")});
    // The file proves that the keyfile back end was in use and not the settings of the desktop the
    // tests run on.
    EXPECT_TRUE(
        QFile::exists(TestEnv::dir() + QStringLiteral("/.config/glib-2.0/settings/keyfile")));
    EXPECT_EQ(
        runProbe({QStringLiteral("read-proxy")}),
        QStringList{QStringLiteral("mode=manual http=127.0.0.1:13500 https=127.0.0.1:13500")});

    EXPECT_EQ(runProbe({QStringLiteral("clear-proxy")}),
              QStringList{QStringLiteral("clear success")});
    // The space after "none" closes the word, so a longer mode name could not match.
    EXPECT_TRUE(
        runProbe({QStringLiteral("read-proxy")}).value(0).startsWith(QStringLiteral("mode=none ")));
}

// The clean-up has to tell our proxy from the user's by the stored value alone, because it may run
// in a later process than the one that set it.
TEST_F(NativeLibrary, CleanProxyClearsOnlyOurOwnSetting) {
    // The port is 13999 here, not the 13500 of the other cases: the setting is recognised without
    // knowing which port was used.
    runProbe({QStringLiteral("set-proxy"), QStringLiteral("13999"), QStringLiteral("clean-proxy")});
    EXPECT_TRUE(
        runProbe({QStringLiteral("read-proxy")}).value(0).startsWith(QStringLiteral("mode=none ")));

    // A proxy the user set up survives both the clean-up at start and a disconnect.
    runProbe({QStringLiteral("user-proxy"), QStringLiteral("proxy.example"), QStringLiteral("3128"),
              QStringLiteral("clean-proxy"), QStringLiteral("clear-proxy")});
    // Neither command may touch a manual proxy on another host, so mode, host and port are all
    // still there.
    EXPECT_TRUE(runProbe({QStringLiteral("read-proxy")})
                    .value(0)
                    .startsWith(QStringLiteral("mode=manual http=proxy.example:3128 ")));
}

// XFCE is not KDE, there is no kioslaverc, and GNOME's schema is hidden, so neither setting can be
// used. The answer has to give the reason for both.
TEST_F(NativeLibrary, WithoutDesktopProxySettingTheAnswerIsAnErrorNamingWhatWasTried) {
    const QString answer = runProbe({QStringLiteral("set-proxy"), QStringLiteral("13500")},
                                    withoutGnomeSchemas(onDesktop(QStringLiteral("XFCE"))))
                               .value(0);
    // The two-argument form of arg fills %1 and %2 in one pass, so a percent sign in the folder's
    // name could not be replaced by mistake.
    EXPECT_EQ(answer,
              QStringLiteral("set Error: no supported system proxy setting: tried GNOME (the "
                             "GSettings schema org.gnome.system.proxy is not installed) and KDE "
                             "Plasma (the desktop is \"XFCE\" and %1/%2 does not exist)")
                  .arg(TestEnv::dir(), kioslaverc));
    // A failed attempt must not leave the file behind: where GNOME's settings are absent, an
    // existing kioslaverc is enough for KDE's setting to be used.
    EXPECT_FALSE(QFile::exists(kioslaverc));
}

// GNOME's setting is written wherever its schema is found. KDE's is written when the environment
// names KDE, or when GNOME's settings are absent and the user already has a kioslaverc. The
// columns gnome and kde say which of the two must be on afterwards.
TEST_F(NativeLibrary, TheDesktopDecidesWhichSettingIsSet) {
    QProcessEnvironment kdeFullSession = keyfileSettings();
    kdeFullSession.insert(QStringLiteral("KDE_FULL_SESSION"), QStringLiteral("true"));
    const struct {
        const char* name;
        QProcessEnvironment env;
        bool kdeFileBefore;
        bool gnome;
        bool kde;
    } cases[] = {
        // GNOME's beside KDE's: the GTK programs on Plasma read only that one.
        {"Plasma, with GNOME's settings present", onDesktop(QStringLiteral("KDE")), false, true,
         true},
        {"Plasma without GNOME's settings", withoutGnomeSchemas(onDesktop(QStringLiteral("KDE"))),
         false, false, true},
        {"a KDE session that only KDE_FULL_SESSION names", kdeFullSession, false, true, true},
        {"GNOME in a list of names", onDesktop(QStringLiteral("ubuntu:GNOME")), true, true, false},
        {"no desktop named", keyfileSettings(), true, true, false},
        {"no GNOME settings, a KDE user's file",
         withoutGnomeSchemas(onDesktop(QStringLiteral("XFCE"))), true, false, true},
    };
    for (const auto& c : cases) {
        // Both stores are emptied first, or a setting left by the previous row could pass for this
        // row's result.
        QFile::remove(kioslaverc);
        QFile::remove(QStringLiteral(".config/glib-2.0/settings/keyfile"));
        if (c.kdeFileBefore) {
            // Starts with the proxy off, so that an untouched file still reads "0" and a written
            // one "1".
            TestEnv::writeFile(kioslaverc, "[Proxy Settings]\nProxyType=0\n");
        }
        EXPECT_EQ(runProbe({QStringLiteral("set-proxy"), QStringLiteral("13500")}, c.env),
                  QStringList{QStringLiteral("set success")})
            << c.name;
        EXPECT_EQ(runProbe({QStringLiteral("read-proxy")}).value(0).startsWith("mode=manual "),
                  c.gnome)
            << c.name;
        // Where KDE's setting is not wanted, an existing file must keep its "0" and an absent one
        // must not be created.
        EXPECT_EQ(kdeProxyType(),
                  c.kde ? QStringLiteral("1") : QString(c.kdeFileBefore ? "0" : "missing"))
            << c.name;
    }
}

TEST_F(NativeLibrary, KdeProxyIsSetInTheUsersFileAndClearedLeavingTheRestAlone) {
    // What KDE's settings dialog leaves behind, and lines of others the change must keep.
    TestEnv::writeFile(kioslaverc,
                       "# kept\n"
                       "[Cache Settings]\n"
                       "MaxCacheSize=5120\n"
                       "\n"
                       "[Proxy Settings]\n"
                       "NoProxyFor=localhost,.lan\n"
                       "Proxy Config Script=\n"
                       "ProxyType=0\n"
                       "httpProxy = http://old.example 8080\n"
                       "socksProxy=socks://old.example 1080\n"
                       "httpProxy[de]=http://alt.example 8080\n"
                       "\n"
                       "[Proxy Settings][Extra]\n"
                       "ProxyType=3\n");
    // Group-readable but not world-readable, a mode a newly created file is unlikely to get by
    // chance; the check further down shows that rewriting the file keeps it.
    QFile::setPermissions(kioslaverc, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    // The expected file is cut in two around the ProxyType line, the only line in which the
    // results of setting and clearing differ.
    const QByteArray proxyGroupHead =
        "# kept\n"
        "[Cache Settings]\n"
        "MaxCacheSize=5120\n"
        "\n"
        "[Proxy Settings]\n"
        "NoProxyFor=localhost,.lan\n"
        "Proxy Config Script=\n";
    // Existing entries are changed where they stand: "httpProxy = ..." loses its spaces and
    // socksProxy is emptied. Entries that were absent (httpsProxy, ftpProxy, ReversedException)
    // are added at the end of the group, before the blank line. The localised httpProxy[de] and
    // the ProxyType=3 of the subgroup stay as they were.
    const QByteArray proxyGroupTail =
        "httpProxy=http://127.0.0.1 13500\n"
        "socksProxy=\n"
        "httpProxy[de]=http://alt.example 8080\n"
        "httpsProxy=http://127.0.0.1 13500\n"
        "ftpProxy=\n"
        "ReversedException=false\n"
        "\n"
        "[Proxy Settings][Extra]\n"
        "ProxyType=3\n";

    // No session bus here: nobody to tell, and no error for that.
    const QProcessEnvironment kde = onDesktop(QStringLiteral("KDE"));
    EXPECT_EQ(runProbe({QStringLiteral("set-proxy"), QStringLiteral("13500")}, kde),
              QStringList{QStringLiteral("set success")});
    EXPECT_EQ(TestEnv::readFile(kioslaverc), proxyGroupHead + "ProxyType=1\n" + proxyGroupTail);
    // Qt reports the rights of the current user beside those of the owner, so the owner's two
    // flags appear a second time as ReadUser and WriteUser.
    EXPECT_EQ(QFile::permissions(kioslaverc), QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ReadGroup | QFile::ReadUser |
                                                  QFile::WriteUser);

    EXPECT_EQ(runProbe({QStringLiteral("clear-proxy")}, kde),
              QStringList{QStringLiteral("clear success")});
    // Clearing only turns the type back to 0; the addresses written before stay in the file
    // without effect.
    EXPECT_EQ(TestEnv::readFile(kioslaverc), proxyGroupHead + "ProxyType=0\n" + proxyGroupTail);
}

TEST_F(NativeLibrary, KdeProxyIsClearedOnlyWhileItPointsAtUs) {
    const struct {
        const char* settings;
        const char* typeAfter;
    } cases[] = {
        {"ProxyType=1\nhttpProxy=http://127.0.0.1 13500\n", "0"},
        {"ProxyType=1\nhttpProxy=127.0.0.1:14000\n", "0"},
        {"ProxyType=1\nhttpProxy=http://proxy.example 3128\n", "1"},
        {"ProxyType=1\nhttpProxy=http://127.0.0.1 8080\n", "1"},   // loopback, not our port
        {"ProxyType=2\nhttpProxy=http://127.0.0.1 13500\n", "2"},  // a script decides
        {"ProxyType=1\n", "1"},
    };
    for (const auto& c : cases) {
        // The disconnect and the clean-up at start follow the same rule. The file is written anew
        // for each, since the first command may already have changed it.
        for (const char* command : {"clear-proxy", "clean-proxy"}) {
            TestEnv::writeFile(kioslaverc, QByteArray("[Proxy Settings]\n") + c.settings);
            runProbe({QString::fromLatin1(command)}, onDesktop(QStringLiteral("KDE")));
            EXPECT_EQ(kdeProxyType(), QString::fromLatin1(c.typeAfter))
                << command << " " << c.settings;
        }
    }
}

// KDE marks a locked group, entry or file with [$i]. Such a lock has to be respected even though
// the file itself could be written.
TEST_F(NativeLibrary, ALockedKdeProxySettingIsAnErrorAndStaysAsItWas) {
    QDir().mkpath(QStringLiteral("system"));
    QProcessEnvironment systemLock = onDesktop(QStringLiteral("KDE"));
    // KDE reads system-wide settings from the folders in XDG_CONFIG_DIRS, so the case's own folder
    // takes the place of the machine's.
    systemLock.insert(QStringLiteral("XDG_CONFIG_DIRS"),
                      TestEnv::dir() + QStringLiteral("/system"));
    const struct {
        const char* name;
        QByteArray userFile;
        QByteArray systemFile;
    } cases[] = {
        {"the group", "[Proxy Settings][$i]\nProxyType=0\n", {}},
        {"the entry", "[Proxy Settings]\nProxyType[$i]=0\n", {}},
        {"the whole file", "[$i]\n[Proxy Settings]\nProxyType=0\n", {}},
        {"the system's file", "[Proxy Settings]\nProxyType=0\n", "[Proxy Settings][$i]\n"},
    };
    for (const auto& c : cases) {
        TestEnv::writeFile(kioslaverc, c.userFile);
        // Written for every row, empty in the first three, so that only the last row is locked
        // from the system's side.
        TestEnv::writeFile(QStringLiteral("system/kioslaverc"), c.systemFile);
        EXPECT_EQ(runProbe({QStringLiteral("set-proxy"), QStringLiteral("13500")}, systemLock),
                  QStringList{QStringLiteral("set Error: the system proxy setting is locked")})
            << c.name;
        // Compared as bytes: a refused change may not even reformat the file.
        EXPECT_EQ(TestEnv::readFile(kioslaverc), c.userFile) << c.name;
    }
}

TEST_F(NativeLibrary, CleanProxyClearsOurLeftoversOfEveryDesktop) {
    // Set on GNOME, then the user logged in to Plasma, where another run set KDE's.
    runProbe({QStringLiteral("set-proxy"), QStringLiteral("13500")},
             onDesktop(QStringLiteral("GNOME")));
    runProbe({QStringLiteral("set-proxy"), QStringLiteral("13600")},
             onDesktop(QStringLiteral("KDE")));
    // Both settings must be on at this point, or the checks after the clean-up would pass without
    // it having done anything.
    ASSERT_TRUE(runProbe({QStringLiteral("read-proxy")}).value(0).startsWith("mode=manual "));
    ASSERT_EQ(kdeProxyType(), QStringLiteral("1"));

    // One clean-up on Plasma has to clear GNOME's setting as well, not just that of the desktop it
    // runs on.
    runProbe({QStringLiteral("clean-proxy")}, onDesktop(QStringLiteral("KDE")));
    EXPECT_TRUE(runProbe({QStringLiteral("read-proxy")}).value(0).startsWith("mode=none "));
    EXPECT_EQ(kdeProxyType(), QStringLiteral("0"));
}

// A private session bus for one case, its socket in the case's runtime folder.
class SessionBus {
public:
    // --nofork keeps the daemon a direct child, so the destructor can end it. --print-address=1
    // writes the address to standard output, from where it is read below.
    SessionBus() {
        _daemon.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"),
                       QStringLiteral("--print-address=1"),
                       QStringLiteral("--address=unix:path=") + TestEnv::dir() +
                           QStringLiteral("/.runtime/bus")});
        // The printed line also serves as the sign that the daemon is ready. If it never comes,
        // the address stays empty and the case using the bus stops there.
        if (_daemon.waitForStarted(10000) && _daemon.waitForReadyRead(10000)) {
            address = QString::fromUtf8(_daemon.readLine()).trimmed();
        }
    }
    // Asks the daemon to end and kills it after five seconds. Waiting in both branches matters,
    // because a QProcess should not be destroyed while its process still runs.
    ~SessionBus() {
        _daemon.terminate();
        if (!_daemon.waitForFinished(5000)) {
            _daemon.kill();
            _daemon.waitForFinished();
        }
    }
    // The address clients connect to; empty when the daemon did not start.
    QString address;

private:
    QProcess _daemon;
};

TEST_F(NativeLibrary, KdeProgramsAreToldToRereadTheirSettings) {
    SessionBus bus;
    ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
    QProcessEnvironment announced = onDesktop(QStringLiteral("KDE"));
    // Only the first row below carries the address in its environment; in the second the bus has
    // to be found by its socket in the runtime folder.
    announced.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address);
    const struct {
        const char* name;
        QProcessEnvironment env;
    } cases[] = {
        {"the bus the session announces", announced},
        {"the per-user bus in the runtime folder", onDesktop(QStringLiteral("KDE"))},
    };
    for (const auto& c : cases) {
        // Without the file the first set-proxy is a real change in each row, and so is worth
        // announcing.
        QFile::remove(kioslaverc);
        // Watching has to begin before the change, or the signal could be missed. The second
        // clear-proxy finds the proxy already off: it still succeeds but announces nothing, which
        // is why the last wait is only 1 instead of 10 and ends in "kio none".
        EXPECT_EQ(
            runProbe(
                {QStringLiteral("watch-kio"), QStringLiteral("set-proxy"), QStringLiteral("13500"),
                 QStringLiteral("await-kio"), QStringLiteral("10"), QStringLiteral("clear-proxy"),
                 QStringLiteral("await-kio"), QStringLiteral("10"), QStringLiteral("clear-proxy"),
                 QStringLiteral("await-kio"), QStringLiteral("1")},
                c.env),
            (QStringList{"watching", "set success", R"(kio "")", "clear success", R"(kio "")",
                         "clear success", "kio none"}))
            << c.name;
    }
}

// Two cores are started and recorded in one probe: one ends on SIGTERM, the other ignores it. The
// stop must end both, using SIGKILL only for the second.
TEST_F(NativeLibrary, StopEndsEveryRecordedCoreWithTermThenKill) {
    const QStringList lines = runProbe({QStringLiteral("spawn"), QStringLiteral("assign"),
                                        QStringLiteral("spawn-stubborn"), QStringLiteral("assign"),
                                        QStringLiteral("stop"), QStringLiteral("reap")});
    // Seven lines: one for each spawn and each assign, one for the stop, and one for each core
    // reaped. The size is asserted first because the checks below index into the list.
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
    // Both commands must have answered; with an empty list the loop below would check nothing.
    // Process id 0 deserves its own row, since to kill() it means the caller's whole process
    // group.
    ASSERT_EQ(lines.size(), 2);
    for (const QString& line : lines) {
        EXPECT_TRUE(line.startsWith(QStringLiteral("assign Error: "))) << line.toStdString();
    }
}

// How a process adopted by this test ended: the signal that ended it, or -1.
int endingSignal(pid_t pid) {
    // Polls up to 400 times with 25 ms between, about ten seconds in all. WNOHANG makes waitpid
    // return at once while the process still runs, and an error, as for a process not yet adopted,
    // just leads to another try.
    for (int i = 0; i < 400; ++i) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            // An ordinary exit gives -1, the same as running out of time, so neither can be taken
            // for an ending by signal.
            return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
        }
        QThread::msleep(25);
    }
    return -1;
}

TEST_F(NativeLibrary, RecordedCoresEndWhenTheClientIsKilled) {
    // Orphans come to this process, so it can tell how they ended.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    // Started directly rather than through runProbe, which returns only after the probe has ended;
    // here the client must be alive when it is killed.
    QProcess client;
    client.setProcessEnvironment(keyfileSettings());
    client.setWorkingDirectory(TestEnv::dir());
    client.start(
        probe, {QStringLiteral("spawn"), QStringLiteral("assign"), QStringLiteral("spawn-stubborn"),
                QStringLiteral("assign"), QStringLiteral("wait")});
    QStringList lines;
    // Four lines mean that both cores are started and recorded. Killing the client any earlier
    // could leave a core that nobody was asked to end.
    while (lines.size() < 4 && client.waitForReadyRead(10000)) {
        // One notification may bring several lines or only part of one, so all complete lines are
        // taken and an unfinished one is left for the next round.
        while (client.canReadLine()) {
            lines.append(QString::fromUtf8(client.readLine()).trimmed());
        }
    }
    ASSERT_EQ(lines.size(), 4);
    ASSERT_EQ(lines[1], QStringLiteral("assign success"));
    ASSERT_EQ(lines[3], QStringLiteral("assign success"));
    // The process id follows the first four characters of the line a spawn prints.
    const pid_t heeding = lines[0].mid(4).toInt();
    const pid_t stubborn = lines[2].mid(4).toInt();

    client.kill();  // SIGKILL: the client runs no code of its own after this
    client.waitForFinished();

    // The same order as for an ordinary stop, SIGTERM first and SIGKILL for the core that ignores
    // it, though the client can no longer do any of it.
    EXPECT_EQ(endingSignal(heeding), SIGTERM);
    EXPECT_EQ(endingSignal(stubborn), SIGKILL);
    // Adopting orphans is a property of the whole test process, so it is switched off again for
    // the cases that follow.
    prctl(PR_SET_CHILD_SUBREAPER, 0);
}

TEST_F(NativeLibrary, HousekeepingExports) {
    TestEnv::writeFile(QStringLiteral(".config/autostart/talvovpn.desktop"), "[Desktop Entry]\n");
    TestEnv::writeFile(QStringLiteral(".config/autostart/other.desktop"), "[Desktop Entry]\n");
    // Both logs start with content, so that being empty later shows the truncation worked.
    TestEnv::writeFile(QStringLiteral("lib_win/sing-box.log"), "old lines\n");
    TestEnv::writeFile(QStringLiteral("lib_win/talvovpn-native.log"), "old lines\n");

    // Loads the library into the test process itself, without the probe; nothing called here sets
    // or reads the system proxy.
    Dll dll;
    // The checks answer "false" and the additions "success", as texts, because these are the
    // binding's raw calls.
    EXPECT_EQ(dll.checkFirewallRule().value(), QStringLiteral("false"));
    EXPECT_EQ(dll.checkXrayFirewallRule().value(), QStringLiteral("false"));
    EXPECT_EQ(dll.addFirewallRule(QStringLiteral("/x/lib_win/sing-box")).value(),
              QStringLiteral("success"));
    EXPECT_EQ(dll.addXrayFirewallRule(QStringLiteral("/x/lib_win/xray")).value(),
              QStringLiteral("success"));
    EXPECT_TRUE(dll.deleteFirewallRule().has_value());
    EXPECT_TRUE(dll.deleteXrayFirewallRule().has_value());
    EXPECT_TRUE(dll.deleteAutorun().has_value());
    EXPECT_TRUE(dll.truncateSingLog().has_value());
    EXPECT_TRUE(dll.truncateDllLog().has_value());

    EXPECT_TRUE(TestEnv::readFile(QStringLiteral("lib_win/sing-box.log")).isEmpty());
    EXPECT_TRUE(TestEnv::readFile(QStringLiteral("lib_win/talvovpn-native.log")).isEmpty());
    EXPECT_FALSE(QFile::exists(QStringLiteral(".config/autostart/talvovpn.desktop")));
    // Removing the autostart entry must be limited to the program's own file, not the folder.
    EXPECT_TRUE(QFile::exists(QStringLiteral(".config/autostart/other.desktop")));
}

TEST_F(NativeLibrary, TheLogsTruncationLeavesWhatALinkPointsAt) {
    const QString victim = TestEnv::writeFile(QStringLiteral("notes.txt"), "the user's own\n");
    // On Linux QFile::link makes a symbolic link, so opening the log for truncation in the plain
    // way would follow it and empty notes.txt.
    QFile::link(victim, QStringLiteral("lib_win/sing-box.log"));
    Dll dll;
    // Meeting a link is not reported as a failure: the call succeeds and the target keeps its
    // text.
    EXPECT_TRUE(dll.truncateSingLog().has_value());
    EXPECT_EQ(TestEnv::readFile(victim), "the user's own\n");
}

}  // namespace
