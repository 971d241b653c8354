// Starts the real window program and looks at it from outside, as a user's desktop would.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <csignal>

#include "support/test_env.h"

namespace {

const QString program = QStringLiteral(TALVO_BIN_DIR "/talvovpn");

// Polls `probe` until it gives true or a generous deadline passes (a slow machine is not a fault).
template <typename F>
bool eventually(F probe, int ms = 60000) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (probe()) {
            return true;
        }
        QThread::msleep(50);
    }
    return probe();
}

QString run(const QString& cmd, const QStringList& args, const QProcessEnvironment& env) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(cmd, args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Stops the program the polite way and gives its exit code.
int terminate(QProcess& app) {
    ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
    if (!app.waitForFinished(20000)) {
        app.kill();
        app.waitForFinished();
        return -1;
    }
    return app.exitStatus() == QProcess::NormalExit ? app.exitCode() : -1;
}

}  // namespace

TEST(WindowProgram, StartsOffscreenCleansUpAndQuitsWithZero) {
    TestEnv::writeFile(QStringLiteral("update.exe"), "left from an earlier update");
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    app.setProcessEnvironment(env);
    app.start(program, {});
    ASSERT_TRUE(app.waitForStarted());
    const QString log = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
                        QStringLiteral("/talvovpn.log");
    EXPECT_TRUE(eventually([&] { return QFile::exists(log); }));
    EXPECT_TRUE(eventually([] { return !QFile::exists(QStringLiteral("update.exe")); }));
    // No helper library in this working directory: both truncations are reported, in order.
    // The file appears before its first line is written, so wait for the lines themselves.
    QStringList lines;
    ASSERT_TRUE(eventually([&] {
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

TEST(WindowProgram, RealWindowUnderXvfbOnlyHidesOnClose) {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString xwininfo = QStandardPaths::findExecutable(QStringLiteral("xwininfo"));
    if (xvfb.isEmpty() || xwininfo.isEmpty()) {
        GTEST_SKIP() << "Xvfb or xwininfo is not installed";
    }
    // Xvfb picks a free display itself and writes its number to the pipe.
    QProcess server;
    server.start(xvfb,
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                  QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                  QStringLiteral("tcp")});
    ASSERT_TRUE(server.waitForStarted());
    ASSERT_TRUE(eventually([&] {
        server.waitForReadyRead(100);
        return server.canReadLine();
    }));
    const QString display = QStringLiteral(":") + QString::fromLatin1(server.readLine().trimmed());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess app;
    app.setProcessEnvironment(env);
    app.start(program, {});
    ASSERT_TRUE(app.waitForStarted());

    const QStringList byName{QStringLiteral("-name"), QStringLiteral("Talvo VPN")};
    QString info;
    ASSERT_TRUE(eventually([&] {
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
    EXPECT_NEAR(x.captured(1).toInt(), (1280 - 393) / 2, 2);

    QProcess closer;
    closer.setProcessEnvironment(env);
    closer.start(QStringLiteral(TALVO_BIN_DIR "/x11_close_window"), {QStringLiteral("Talvo VPN")});
    ASSERT_TRUE(closer.waitForFinished(10000));
    ASSERT_EQ(closer.exitCode(), 0);
    EXPECT_TRUE(eventually([&] {
        info = run(xwininfo, byName, env);
        return info.contains(QStringLiteral("IsUnMapped"));
    })) << info.toStdString();
    // A program that quit on the close would end right after unmapping its window.
    EXPECT_FALSE(app.waitForFinished(1000)) << "closing the window must not end the program";
    EXPECT_EQ(app.state(), QProcess::Running);

    EXPECT_EQ(terminate(app), 0);
    server.terminate();
    server.waitForFinished();
}
