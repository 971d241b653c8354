// Starts the real window program and looks at it from outside, as a user's desktop would.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <optional>

#include "core/user_home.h"
#include "fakes/fake_native/fake_native_files.h"
#include "support/test_env.h"

#include "test_processes.h"

namespace {

// Runs the built window program as a separate process and judges it from what it leaves outside:
// log lines, exit code, standard error, the calls the fake helper library recorded and the window
// an X server reports. Some cases use Qt's offscreen platform; the others need a real window and
// take their environment from XServer, which starts an Xvfb of its own. The program works at its
// own pace, so results are polled with eventually() rather than read once. It inherits the test's
// working directory and, apart from the variables a case changes, its environment, so both sides
// resolve the same paths.
const QString program = QStringLiteral(TALVO_BIN_DIR "/talvovpn");

using TestProcesses::eventually;
using TestProcesses::terminate;

// Returns standard output only and ignores the exit code. A command that fails or can't start
// gives an empty text, which the polling callers treat as "not yet".
QString run(const QString& cmd, const QStringList& args, const QProcessEnvironment& env) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(cmd, args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Starts the program on the offscreen platform, in the case's folder.
void startOffscreen(QProcess& app) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    app.setProcessEnvironment(env);
    app.start(program, {});
}

}  // namespace

TEST(WindowProgram, StartsOffscreenCleansUpAndQuitsWithZero) {
    TestEnv::writeFile(QStringLiteral("update.exe"), "left from an earlier update");
    QProcess app;
    startOffscreen(app);
    ASSERT_TRUE(app.waitForStarted());
    const QString log = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
                        QStringLiteral("/talvovpn.log");
    EXPECT_TRUE(eventually([&] { return QFile::exists(log); }));
    // The relative path is looked up in the test's own working directory, which the program
    // inherits.
    EXPECT_TRUE(eventually([] { return !QFile::exists(QStringLiteral("update.exe")); }));
    // No helper library in this working directory: both truncations are reported, in order.
    // The file appears before its first line is written, so wait for the lines themselves.
    QStringList lines;
    ASSERT_TRUE(eventually([&] {
        // Skipping empty parts drops the piece after the final line break: two finished lines
        // split into three parts, of which two count. The assertion around this also guards the
        // indexing of lines[0] and lines[1] below.
        lines = QString::fromUtf8(TestEnv::readFile(log))
                    .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        return lines.size() >= 2;
    })) << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral(" Message: Truncate dll log error: ")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral(" Message: Truncate sing log error: ")))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(".."))) << lines[1].toStdString();
    EXPECT_EQ(app.state(), QProcess::Running);
    EXPECT_EQ(terminate(app), 0);
}

TEST(WindowProgram, RefusesToStartWithoutAHomeFolder) {
    // Documents and the XDG folders stay in the case's folder, so nothing lands under / even
    // if it started.
    const QString documents = TestEnv::dir() + QStringLiteral("/Documents");
    // The path written here is absolute: the customary "$HOME/Documents" form would depend on the
    // very variable the cases take away.
    TestEnv::writeFile(QStringLiteral(".config/user-dirs.dirs"),
                       "XDG_DOCUMENTS_DIR=\"" + documents.toUtf8() + "\"\n");
    // nullopt stands for HOME missing from the environment, QString() for HOME present but empty.
    // The test `if (home)` below asks whether there is a value, not whether it has text, so the
    // empty string takes the insert branch.
    const std::optional<QString> cases[] = {std::nullopt, QString()};
    for (const auto& home : cases) {
        SCOPED_TRACE(home ? "empty" : "unset");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (home) {
            env.insert(QStringLiteral("HOME"), *home);
        } else {
            env.remove(QStringLiteral("HOME"));
        }
        QProcess app;
        app.setProcessEnvironment(env);
        app.start(program, {});
        ASSERT_TRUE(app.waitForStarted());
        // A program that had to be stopped has no exit code of its own to judge, so the loop
        // records the failure and goes on to the next case.
        if (!app.waitForFinished(20000)) {
            ADD_FAILURE() << "still running without a home folder";
            terminate(app);
            continue;
        }
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), 1);
        const QString err = QString::fromUtf8(app.readAllStandardError());
        EXPECT_TRUE(err.contains(UserHome::missingText)) << err.toStdString();
        EXPECT_TRUE(err.contains(UserHome::missingTextRu)) << err.toStdString();
        // Neither the log nor the data folder may exist, so the refusal has to come before the
        // program creates either. Both cases share the folder: something left by the first would
        // fail the second too.
        EXPECT_FALSE(QFileInfo::exists(documents + QStringLiteral("/talvovpn.log")));
        EXPECT_FALSE(QFileInfo::exists(TestEnv::dir() + QStringLiteral("/.local/share/Talvo")));
    }
}

TEST(WindowProgram, DoesItsStartChoresThroughTheHelperLibrary) {
    // Installed before the program starts, so that the library is already there when the start
    // chores look for it.
    FakeNative::install();
    QProcess app;
    startOffscreen(app);
    ASSERT_TRUE(app.waitForStarted());
    // The logs are truncated, then the autorun entry goes and the system proxy is cleared.
    const QStringList chores{QStringLiteral("TruncateDllLog"), QStringLiteral("TruncateSingLog"),
                             QStringLiteral("DeleteAutorun"), QStringLiteral("CleanProxy")};
    QStringList calls;
    EXPECT_TRUE(eventually([&] {
        calls = FakeNative::calls();
        // Waiting for the last chore is enough when the order is right. If CleanProxy came early,
        // the wait would end early and the comparison below would fail.
        return calls.contains(chores.last());
    }));
    QStringList seen = calls;
    // Filters a copy, leaving the full list for the failure message. Order and repeats survive, so
    // a chore recorded twice gives five entries against the expected four and fails.
    seen.removeIf([&](const QString& call) { return !chores.contains(call); });
    EXPECT_EQ(seen, chores) << calls.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(terminate(app), 0);
}

// A bare X server (no window manager) for the window program, optionally with a stand-in tray.
class XServer {
public:
    // Each early return leaves `ok` false, and the tests then skip. The destructor still runs in
    // that case and stops whatever had been started.
    explicit XServer(bool withTray) {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        // The tray tool is required even when withTray is false, and xwininfo is checked here on
        // behalf of the tests that call it.
        if (xvfb.isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("xwininfo")).isEmpty() ||
            !QFile::exists(QStringLiteral(TALVO_BIN_DIR "/x11_fake_tray"))) {
            return;
        }
        // Xvfb picks a free display itself and writes its number to the pipe.
        _server.start(
            xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                   QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                   QStringLiteral("tcp")});
        if (!_server.waitForStarted() || !eventually([&] {
                // Waiting on the process is what moves its output into the buffer, as no event
                // loop runs here. Only a complete line counts, so display 12 can't be taken for
                // display 1; "12" becomes ":12" below.
                _server.waitForReadyRead(100);
                return _server.canReadLine();
            })) {
            return;
        }
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"),
                   QStringLiteral(":") + QString::fromLatin1(_server.readLine().trimmed()));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // No desktop bus: the tray is looked for on the X server only.
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        if (withTray) {
            _tray.setProcessEnvironment(env);
            _tray.start(QStringLiteral(TALVO_BIN_DIR "/x11_fake_tray"), {});
            // The tray prints its line after it owns the selection, so a program started later
            // finds it. If it exits without printing, the wait runs out and `ok` stays false.
            if (!_tray.waitForStarted() || !eventually([&] {
                    _tray.waitForReadyRead(100);
                    return _tray.canReadLine();
                })) {
                return;
            }
        }
        ok = true;
    }
    ~XServer() {
        // The tray is a client of the server, so it is stopped first, while its connection still
        // stands.
        for (QProcess* p : {&_tray, &_server}) {
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(5000)) {
                    p->kill();
                    p->waitForFinished();
                }
            }
        }
    }

    // `env` is ready for use only when this is true.
    bool ok = false;
    QProcessEnvironment env;

private:
    QProcess _server;
    QProcess _tray;
};

TEST(WindowProgram, RealWindowUnderXvfbOnlyHidesOnClose) {
    // Declared before the program's QProcess and so destroyed after it, even when an assertion
    // leaves the test early.
    XServer xserver(true);
    if (!xserver.ok) {
        GTEST_SKIP() << "Xvfb, xwininfo or the stand-in tray is not available";
    }
    const QString xwininfo = QStandardPaths::findExecutable(QStringLiteral("xwininfo"));
    const QProcessEnvironment env = xserver.env;
    QProcess app;
    app.setProcessEnvironment(env);
    app.start(program, {});
    ASSERT_TRUE(app.waitForStarted());

    const QStringList byName{QStringLiteral("-name"), QStringLiteral("Talvo VPN")};
    QString info;
    ASSERT_TRUE(eventually([&] {
        // While no window has this title, xwininfo prints no map state and polling goes on. The
        // last answer stays in `info` for the size and position checks.
        info = run(xwininfo, byName, env);
        return info.contains(QStringLiteral("IsViewable"));
    })) << info.toStdString()
        << app.readAllStandardError().toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("Width: 393"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("Height: 752"))) << info.toStdString();
    // Centred on the 1280 x 1024 screen.
    const auto x =
        QRegularExpression(QStringLiteral("Absolute upper-left X:\\s+(\\d+)")).match(info);
    ASSERT_TRUE(x.hasMatch());
    // (1280 - 393) / 2 is 443 in whole numbers, so 441 to 445 passes.
    EXPECT_NEAR(x.captured(1).toInt(), (1280 - 393) / 2, 2);

    QProcess closer;
    closer.setProcessEnvironment(env);
    closer.start(QStringLiteral(TALVO_BIN_DIR "/x11_close_window"), {QStringLiteral("Talvo VPN")});
    ASSERT_TRUE(closer.waitForFinished(10000));
    // Exit code 0 means only that the request was sent; the effect is awaited separately.
    ASSERT_EQ(closer.exitCode(), 0);
    EXPECT_TRUE(eventually([&] {
        info = run(xwininfo, byName, env);
        // "IsUnMapped" requires that the window still exists: a destroyed one would no longer be
        // found by its title, and the wait would fail.
        return info.contains(QStringLiteral("IsUnMapped"));
    })) << info.toStdString();
    // Gives a program that quits after hiding its window time to do so before its state is
    // checked.
    QThread::msleep(300);
    EXPECT_EQ(app.state(), QProcess::Running) << "closing the window must not end the program";

    EXPECT_EQ(terminate(app), 0);
}

TEST(WindowProgram, RealWindowWithoutATrayStaysReachableOnClose) {
    XServer x(false);
    if (!x.ok) {
        GTEST_SKIP() << "Xvfb, xwininfo or the stand-in tray is not available";
    }
    const QString xwininfo = QStandardPaths::findExecutable(QStringLiteral("xwininfo"));
    QProcess app;
    app.setProcessEnvironment(x.env);
    app.start(program, {});
    ASSERT_TRUE(app.waitForStarted());
    const QStringList byName{QStringLiteral("-name"), QStringLiteral("Talvo VPN")};
    QString info;
    ASSERT_TRUE(eventually([&] {
        info = run(xwininfo, byName, x.env);
        return info.contains(QStringLiteral("IsViewable"));
    })) << info.toStdString()
        << app.readAllStandardError().toStdString();

    const QString log = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
                        QStringLiteral("/talvovpn.log");
    QProcess closer;
    closer.setProcessEnvironment(x.env);
    closer.start(QStringLiteral(TALVO_BIN_DIR "/x11_close_window"), {QStringLiteral("Talvo VPN")});
    ASSERT_TRUE(closer.waitForFinished(10000));
    ASSERT_EQ(closer.exitCode(), 0);
    // Without a tray icon a hidden window could not come back: it is minimised (a bare X
    // server has no window manager to iconify it, so it stays mapped) and the log says why.
    ASSERT_TRUE(eventually([&] {
        return QString::fromUtf8(TestEnv::readFile(log))
            .contains(QStringLiteral("No system tray on this desktop"));
    })) << QString::fromUtf8(TestEnv::readFile(log)).toStdString();
    // Asked only after the log line has shown that the close request was handled; earlier, a
    // mapped window would prove nothing.
    info = run(xwininfo, byName, x.env);
    EXPECT_FALSE(info.contains(QStringLiteral("IsUnMapped"))) << info.toStdString();
    EXPECT_EQ(app.state(), QProcess::Running) << "closing the window must not end the program";
    EXPECT_EQ(terminate(app), 0);
}
