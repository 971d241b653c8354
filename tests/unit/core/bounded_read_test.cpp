/*
 * Checks reading under a byte limit: content up to and including the limit comes back whole, and
 * one byte more gives an error instead of shortened data. Each size is read both as a file through
 * BoundedRead::regularFile and through BoundedRead::device from Trickle, which hands its bytes out
 * in small pieces. The other tests read a buffer from its middle, a kernel file, an absent file
 * and a folder.
 */
#include "platform/bounded_read.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>

#include "support/test_env.h"

namespace {

// A pipe-like device: it tells no size and hands out at most `step` bytes a read.
class Trickle : public QIODevice {
public:
    Trickle(QByteArray data, qint64 step) : _data(std::move(data)), _step(step) {
        open(QIODevice::ReadOnly);
    }
    // For a sequential device size() is no total length, so a reader has to go on until the data
    // end.
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* out, qint64 max) override {
        // The least of the room offered, the step and what is left. With 12000 bytes, a step of
        // 5000 and enough room, the reads give 5000, 5000, 2000 and then 0.
        const qint64 n = std::min({max, _step, qint64(_data.size()) - _at});
        std::copy_n(_data.constData() + _at, n, out);
        _at += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray _data;
    qint64 _step;
    qint64 _at = 0;
};

// Repeats the letters a to w, so byte 23 is an a again. As 23 divides no power of two, a block of
// such a size that is lost or moved shows up as a difference.
QByteArray pattern(qint64 size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i) {
        bytes[i] = char('a' + i % 23);
    }
    return bytes;
}

}  // namespace

TEST(BoundedRead, FilesAndStreamsAreReadWholeUpToTheLimit) {
    // 204800 bytes, not a multiple of the stream's step of 5000: the limit falls inside the 41st
    // piece.
    const qint64 limit = 200 * 1024;
    struct Case {
        const char* name;
        qint64 size;
        bool fits;
    } cases[] = {{"empty", 0, true},
                 {"one byte", 1, true},
                 {"more than one step", 150 * 1024 + 7, true},
                 {"exactly the limit", limit, true},
                 {"one byte over", limit + 1, false},
                 {"far over", 3 * limit, false}};
    for (const Case& c : cases) {
        const QByteArray data = pattern(c.size);
        const QString path = TestEnv::writeFile(QStringLiteral("input"), data);
        const Result<QByteArray> file = BoundedRead::regularFile(path, limit);
        Trickle stream(data, 5000);
        const Result<QByteArray> streamed = BoundedRead::device(stream, limit);
        for (const Result<QByteArray>* read : {&file, &streamed}) {
            EXPECT_EQ(read->has_value(), c.fits) << c.name;
            if (c.fits) {
                EXPECT_EQ(read->value(), data) << c.name;
            } else {
                EXPECT_TRUE(read->error().text.contains(QStringLiteral("larger than"))) << c.name;
            }
        }
    }
}

TEST(BoundedRead, ASizedDeviceIsReadFromItsPositionAndAFileThatTellsNoSizeWhole) {
    QBuffer buffer;
    buffer.setData(pattern(1000));
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    ASSERT_TRUE(buffer.seek(400));
    // From position 400 exactly 600 of the 1000 bytes remain, so the limit counts what is read and
    // not the size of the whole buffer.
    const Result<QByteArray> rest = BoundedRead::device(buffer, 600);
    ASSERT_TRUE(rest.has_value());
    EXPECT_EQ(rest.value(), pattern(1000).mid(400));
    // Seen from one byte earlier, the rest passes the limit.
    ASSERT_TRUE(buffer.seek(399));
    EXPECT_FALSE(BoundedRead::device(buffer, 600).has_value());

    // The kernel's files say they hold nothing and still have content.
    const QString status = QStringLiteral("/proc/self/status");
    // Systems without /proc skip this part.
    if (QFile::exists(status)) {
        const Result<QByteArray> read = BoundedRead::regularFile(status, 1024 * 1024);
        ASSERT_TRUE(read.has_value());
        EXPECT_TRUE(read.value().contains("Name:")) << read.value().left(200).toStdString();
    }
}

// Callers treat an absent file as "nothing yet" and any other failure as an error to report.
TEST(BoundedRead, AnAbsentFileIsMissingAndAFolderIsRefused) {
    const Result<QByteArray> absent = BoundedRead::regularFile(QStringLiteral("absent"), 1024);
    ASSERT_FALSE(absent.has_value());
    EXPECT_EQ(absent.error().kind, ErrorKind::missing);

    const QString folder = TestEnv::dir();
    // The folder exists, so its error kind must differ from that of an absent file.
    const Result<QByteArray> notAFile = BoundedRead::regularFile(folder, 1024);
    ASSERT_FALSE(notAFile.has_value());
    EXPECT_EQ(notAFile.error().kind, ErrorKind::refused);
    EXPECT_TRUE(notAFile.error().text.contains(QStringLiteral("not a regular file")));
}
