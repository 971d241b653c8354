#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "platform/console.h"

namespace {

// Standard error goes to a file while it lives; the previous handler comes back after.
class CapturedStandardError {
public:
    explicit CapturedStandardError(const QString& path) : _path(path) {
        std::fflush(stderr);
        _saved = ::dup(STDERR_FILENO);
        const int file = ::open(path.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(file, STDERR_FILENO);
        ::close(file);
    }
    ~CapturedStandardError() { restore(); }

    QByteArray text() {
        restore();
        QFile file(_path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    void restore() {
        if (_saved >= 0) {
            std::fflush(stderr);
            ::dup2(_saved, STDERR_FILENO);
            ::close(_saved);
            _saved = -1;
        }
    }

    QString _path;
    int _saved = -1;
};

// The console kept its lines when it gained categories: the text alone, one line each, for
// every subsystem and level (tests of the command-line program read them from standard error).
TEST(Console, WritesEachMessageAloneOnItsLineWhateverItsCategory) {
    if (qEnvironmentVariableIsSet("QT_MESSAGE_PATTERN")) {
        GTEST_SKIP() << "QT_MESSAGE_PATTERN is set, and it rules the line's form";
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QtMessageHandler previous = qInstallMessageHandler(nullptr);
    QByteArray written;
    {
        CapturedStandardError captured(dir.filePath(QStringLiteral("stderr")));
        Console::installMessageHandler();
        qCDebug(talvoConnection).noquote() << "ERROR connect:" << QStringLiteral("no proxy");
        qCInfo(talvoCore).noquote() << "Delete log file";
        qCWarning(talvoBackend, "%s", "SFTP ERROR: timeout");
        qCInfo(talvoUi).noquote() << QStringLiteral("Ошибка");
        written = captured.text();
    }
    qInstallMessageHandler(previous);
    qSetMessagePattern(QString());
    EXPECT_EQ(written.toStdString(),
              "ERROR connect: no proxy\nDelete log file\nSFTP ERROR: timeout\nОшибка\n");
}

}  // namespace
