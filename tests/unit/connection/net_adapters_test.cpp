#include "connection/net_adapters.h"

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>
#include <QFile>
#include <QTimer>
#include <chrono>

#include "core/log.h"
#include "support/test_env.h"

using namespace std::chrono_literals;

namespace {

// The commands as Windows receives them, written out here independently of the code.
const QString expectedQuantityCommand = QString::fromUtf8(
    R"cmd((Get-PnpDevice | Where-Object { $_.Name -match "sing-tun Tunnel" -and $_.Status -eq "Unknown"}).Count)cmd");
const QString expectedDeleteCommand = QString::fromUtf8(
    R"cmd(foreach ($dev in (Get-PnpDevice | Where-Object { $_.Name -match "sing-tun Tunnel" -and $_.Status -eq "Unknown" })) { Start-Process pnputil -ArgumentList "/remove-device", "$($dev.InstanceId)" -NoNewWindow -Wait})cmd");

// A stand-in for PowerShell: records how it was called, then runs `body`.
QString fakeProgram(const QByteArray& body) {
    // The first printf truncates args.txt and the second appends without a line break, so a call
    // with one argument leaves "1", a newline and then the bare command.
    const QString path = TestEnv::writeFile(
        QStringLiteral("fake-powershell"),
        "#!/bin/sh\nprintf '%s\\n' \"$#\" > args.txt\nprintf '%s' \"$1\" >> args.txt\n" + body);
    // The script is started by its path, which needs the owner's execute bit.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

QString recordedArguments() {
    return QString::fromUtf8(TestEnv::readFile(QStringLiteral("args.txt")));
}

// The messages of the log file, in order.
QStringList logMessages() {
    QStringList messages;
    // Without a log file nothing has been logged, so the answer is an empty list.
    if (!Log::file()) {
        return messages;
    }
    const QString text = QString::fromUtf8(TestEnv::readFile(*Log::file()));
    for (const QString& line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        const qsizetype at = line.indexOf(QStringLiteral(" Message: "));
        // The marker " Message: " is 10 characters long, so at + 10 is the first character of the
        // text; chopped(1) then drops the one character that closes the entry.
        messages.append(line.mid(at + 10).chopped(1));
    }
    return messages;
}

// One run of the counting command: what the script does after recording its call, the count
// expected and the complete list of log messages.
struct CountCase {
    const char* name;
    QByteArray body;
    int count;
    QStringList log;
};

TEST(NetAdapters, QuantityOfUnknowns) {
    const CountCase cases[] = {
        {"two and a line break", "printf '2\\n'\n", 2, {}},
        {"white space around", "printf '  7 \\r\\n'\n", 7, {}},
        {"nothing printed",
         "printf 'no devices' >&2\n",
         0,
         {QStringLiteral("Received quantity unknown adapters process error: no devices")}},
        {"not a number",
         "printf 'two'\n",
         0,
         {QStringLiteral("Received quantity unknown adapters process error: ")}},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a rebuilt environment, because logMessages reads the whole log and a line
        // from an earlier case would break the exact comparison.
        TestEnv::tearDownCase();
        TestEnv::setUpCase();
        NetAdapters adapters(fakeProgram(c.body));
        EXPECT_EQ(QCoro::waitFor(adapters.getQuantityUnknowns()), c.count);
        EXPECT_EQ(recordedArguments(), QStringLiteral("1\n") + expectedQuantityCommand);
        EXPECT_EQ(logMessages(), c.log)
            << TestEnv::readFile(Log::file().value_or(QString())).toStdString();
    }
}

TEST(NetAdapters, SlowAnswerCountsZeroWithExactlyOneLogLine) {
    NetAdapters adapters(fakeProgram("sleep 1\nprintf '2'\ntouch done\n"), 200ms);
    EXPECT_EQ(QCoro::waitFor(adapters.getQuantityUnknowns()), 0);
    // The late answer, once it comes, adds nothing.
    QCoro::waitFor([]() -> QCoro::Task<void> {
        for (int i = 0; i < 100 && !QFile::exists(QStringLiteral("done")); ++i) {
            QTimer timer;
            timer.start(50ms);
            co_await timer;
        }
    }());
    ASSERT_TRUE(QFile::exists(QStringLiteral("done")));
    QCoro::waitFor([]() -> QCoro::Task<void> {
        QTimer timer;
        timer.start(200ms);
        co_await timer;
    }());
    EXPECT_EQ(
        logMessages(),
        QStringList{QStringLiteral("It takes too long to get the number of unknown adapters!")});
}

TEST(NetAdapters, ProgramThatCannotStartCountsZero) {
    NetAdapters adapters(TestEnv::dir() + QStringLiteral("/no-such-program"));
    EXPECT_EQ(QCoro::waitFor(adapters.getQuantityUnknowns()), 0);
    const QStringList log = logMessages();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].startsWith(QStringLiteral("Received quantity unknown adapters error: ")))
        << log[0].toStdString();
}

TEST(NetAdapters, DeleteRunsTheRemovalCommandAndWaitsForIt) {
    // The script lasts 0.3 s, so done would still be missing if the task ended as soon as the
    // process had started.
    NetAdapters adapters(fakeProgram("sleep 0.3\ntouch done\n"));
    QCoro::waitFor(adapters.deleteUnknowns());
    EXPECT_TRUE(QFile::exists(QStringLiteral("done")));
    EXPECT_EQ(recordedArguments(), QStringLiteral("1\n") + expectedDeleteCommand);
    EXPECT_TRUE(logMessages().isEmpty());
}

TEST(NetAdapters, DeleteFailureIsOnlyLogged) {
    NetAdapters adapters(TestEnv::dir() + QStringLiteral("/no-such-program"));
    // The wait must end normally even though nothing could be started; the log line is what shows
    // the failure.
    QCoro::waitFor(adapters.deleteUnknowns());
    const QStringList log = logMessages();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].startsWith(QStringLiteral("Delete unknown adapters error: ")))
        << log[0].toStdString();
}

TEST(NetAdapters, ThisPlatformKeepsNoStaleAdapters) {
    NetAdapters adapters;
    EXPECT_EQ(QCoro::waitFor(adapters.getQuantityUnknowns()), 0);
    QCoro::waitFor(adapters.deleteUnknowns());
    EXPECT_TRUE(logMessages().isEmpty());
}

}  // namespace
