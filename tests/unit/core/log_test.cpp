/*
 * Checks the log's line format and how its file behaves at the size limit, before it is opened,
 * without a documents folder and on a full disk. Log keeps its state in static members, so the
 * tests depend on the state they start from: one resets it and another asserts that no file is
 * open yet. The file tests then read the log back from logPath and look at its raw bytes.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "core/log.h"
#include "support/small_disk.h"
#include "support/test_env.h"

namespace {

// Worked out anew on each call, so it follows the environment of the running test. Log has to
// arrive at the same path by itself.
QString logPath() {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
           QStringLiteral("/talvovpn.log");
}

// Takes ordinary calendar numbers; std::tm counts years from 1900 and months from 0, so March 2024
// becomes 124 and 2.
std::chrono::system_clock::time_point localTime(int y, int mo, int d, int h, int mi, int s,
                                                int micros) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // Lets mktime find out whether summer time applies; a fixed flag could shift the hour in some
    // zones.
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm)) +
           std::chrono::microseconds(micros);
}

}  // namespace

// The fraction has three digits when the time falls on a whole millisecond and six otherwise:
// 123000 gives .123, but 7 gives .000007. A full stop is added even after an empty message or one
// that already ends with a point.
TEST(LogLine, FormatsTimeMessageAndLineEnd) {
    struct Case {
        int micros;
        const char* message;
        const char* expected;
    } cases[] = {
        {123456, "Hello", "Date: 2024-03-05 14:07:09.123456 Message: Hello.\r\n"},
        {123000, "Hello", "Date: 2024-03-05 14:07:09.123 Message: Hello.\r\n"},
        {0, "Ends with a point.", "Date: 2024-03-05 14:07:09.000 Message: Ends with a point..\r\n"},
        {7, "", "Date: 2024-03-05 14:07:09.000007 Message: .\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Log::formatLine(localTime(2024, 3, 5, 14, 7, 9, c.micros),
                                  QString::fromUtf8(c.message)),
                  QByteArray(c.expected))
            << c.micros;
    }
    EXPECT_EQ(Log::formatLine(localTime(2024, 3, 5, 4, 7, 9, 0), QStringLiteral("Ошибка")),
              QByteArray("Date: 2024-03-05 04:07:09.000 Message: ") +
                  QStringLiteral("Ошибка").toUtf8() + ".\r\n");
}

TEST(LogFile, KeepsTenMebibytesAndRestartsOneByteMore) {
    for (qint64 size : {Log::maxSizeBytes, Log::maxSizeBytes + 1}) {
        // Forgets the file of the previous round, so that initFile starts afresh for the second
        // size.
        Log::resetForTests();
        QDir().mkpath(QFileInfo(logPath()).absolutePath());
        {
            // The inner block closes this handle before initFile looks at the file.
            QFile f(logPath());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_TRUE(f.resize(size));
        }
        Log::initFile();
        EXPECT_EQ(QFileInfo(logPath()).size(), size == Log::maxSizeBytes ? size : 0) << size;
        EXPECT_TRUE(QFileInfo::exists(logPath()));
    }
}

TEST(LogFile, LineBeforeOpeningReachesTheFileInCallOrder) {
    // The order of calls is the point here, so an already open file would make the test
    // meaningless.
    ASSERT_FALSE(Log::file().has_value());
    Log::log(QStringLiteral("Truncate dll log error: no library"));
    Log::initFile();
    Log::log(QStringLiteral("second"));
    const QList<QByteArray> lines = TestEnv::readFile(logPath()).split('\n');
    ASSERT_EQ(lines.size(), 3);  // two lines and the empty rest after the last line feed
    EXPECT_TRUE(lines[0].endsWith(" Message: Truncate dll log error: no library.\r"));
    EXPECT_TRUE(lines[1].endsWith(" Message: second.\r"));
    EXPECT_EQ(Log::file(), logPath());
}

TEST(LogFile, NoDocumentsFolderLosesTheLineQuietly) {
    qputenv("HOME", "");
    qputenv("XDG_CONFIG_HOME", "/nonexistent");
    Log::log(QStringLiteral("lost"));
    // Only checks that nothing crashes and no file appears in the working directory.
    EXPECT_FALSE(QFile::exists(QStringLiteral("talvovpn.log")));
}

TEST(LogFile, AFullDiskCutsNoLineInTwo) {
    SmallDisk disk(QFileInfo(logPath()).absolutePath(), 4096);
    if (!disk.ok()) {
        GTEST_SKIP() << disk.why().toStdString();
    }
    // Lines of 100 letters and more do not divide the disk's page: one of them meets its end.
    for (int i = 0; i < 60; ++i) {
        // A line takes about 152 bytes, so 60 of them need some 9000 and the 4096-byte disk is
        // full after roughly 26.
        Log::log(QStringLiteral("line %1 ").arg(i) + QString(100, QLatin1Char('x')));
    }
    const QByteArray text = TestEnv::readFile(logPath());
    ASSERT_GT(text.size(), 3000);
    // A size of exactly 4096 would mean that part of a line had filled the rest of the disk.
    ASSERT_LT(text.size(), 4096);
    EXPECT_TRUE(text.endsWith(".\r\n"));
    for (const QByteArray& line : text.split('\n')) {
        // Checking both ends finds a lost beginning as well as a lost end; the empty piece is what
        // follows the last line feed.
        EXPECT_TRUE(line.isEmpty() || (line.startsWith("Date: ") && line.endsWith(".\r")))
            << line.toStdString();
    }
}
