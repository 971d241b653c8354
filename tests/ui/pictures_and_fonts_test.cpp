#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QStandardPaths>

#include "core/log.h"
#include "support/small_disk.h"
#include "support/test_env.h"
#include "ui/kit/app_fonts.h"
#include "ui/kit/pictures.h"
#include "ui/kit/qr_picture.h"
#include "ui/kit/start_pictures.h"

namespace {

QString logText() {
    return QString::fromUtf8(
        TestEnv::readFile(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
                          QStringLiteral("/talvovpn.log")));
}

// A picture of `colour` written as BMP: the same size in bytes whatever the colour, so that a
// source can change while its size stays.
QString writeBmp(const QString& name, const QColor& colour) {
    QImage image(40, 20, QImage::Format_ARGB32);
    image.fill(colour);
    const QString path = TestEnv::dir() + QLatin1Char('/') + name;
    EXPECT_TRUE(image.save(path, "BMP"));
    return path;
}

void setModified(const QString& path, const QDateTime& time) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
}

// One start of the window as the pictures see it: what it keeps is read at its beginning and
// written once its first frame is out; the pixmaps of a run do not outlive it.
QPixmap loadInAStart(const QString& keptFile, const QString& picture, bool* written = nullptr) {
    QPixmapCache::clear();
    StartPictures kept(keptFile);
    useStartPictures(&kept);
    const QPixmap pixmap = loadPicture(picture, QSize(20, 20));
    useStartPictures(nullptr);
    const bool wrote = kept.keep();
    if (written) {
        *written = wrote;
    }
    return pixmap;
}

}  // namespace

TEST(Pictures, RasterAndSvgLoadScaledIntoTheAskedSize) {
    QImage wide(200, 100, QImage::Format_RGB32);
    wide.fill(Qt::red);
    const QString png = TestEnv::dir() + QStringLiteral("/wide.png");
    ASSERT_TRUE(wide.save(png));
    const QString svg =
        TestEnv::writeFile(QStringLiteral("square.svg"),
                           "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>"
                           "<rect width='10' height='10' fill='#02007f'/></svg>");

    const QPixmap raster = loadPicture(png, QSize(50, 50));
    EXPECT_EQ(raster.size(), QSize(50, 25));  // the aspect ratio is kept
    const QPixmap vector = loadPicture(svg, QSize(40, 40));
    ASSERT_EQ(vector.size(), QSize(40, 40));
    EXPECT_EQ(vector.toImage().pixelColor(20, 20), QColor(0x02, 0x00, 0x7f));
}

TEST(Pictures, AMissingOrBrokenPictureIsNullAndLoggedOnce) {
    const QString broken = TestEnv::writeFile(QStringLiteral("broken.webp"), "not a picture");
    const QString missing = TestEnv::dir() + QStringLiteral("/missing.webp");
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_TRUE(loadPicture(broken, QSize(20, 20)).isNull());
        EXPECT_TRUE(loadPicture(missing, QSize(20, 20)).isNull());
    }
    EXPECT_EQ(logText().count(QStringLiteral("broken.webp")), 1);
    EXPECT_EQ(logText().count(QStringLiteral("missing.webp")), 1);
    EXPECT_FALSE(pictureExists(missing));
}

TEST(Pictures, RelativePathsAreTheExecutablesAssets) {
    EXPECT_EQ(resolveAssetPath(QStringLiteral("assets/add.webp")),
              QCoreApplication::applicationDirPath() + QStringLiteral("/assets/add.webp"));
    EXPECT_EQ(resolveAssetPath(QStringLiteral("/abs/x.png")), QStringLiteral("/abs/x.png"));
}

TEST(Pictures, QrCodeOfTalvoHasFinderPatterns) {
    const QImage code = qrPicture(QStringLiteral("talvo"), 2);
    ASSERT_FALSE(code.isNull());
    EXPECT_EQ(code.width(), 21 + 4);  // version 1 and the quiet zone
    // The top-left finder pattern: a dark 7 x 7 ring around a light ring and a dark core.
    EXPECT_EQ(code.pixelColor(2, 2), QColor(Qt::black));
    EXPECT_EQ(code.pixelColor(3, 3), QColor(Qt::white));
    EXPECT_EQ(code.pixelColor(5, 5), QColor(Qt::black));
    EXPECT_EQ(code.pixelColor(0, 0), QColor(Qt::white));
}

TEST(AppFonts, AMissingFaceFallsBackToTheDefaultWithOneLogLine) {
    EXPECT_FALSE(AppFonts::registerFiles(TestEnv::dir() + QStringLiteral("/none.ttf"),
                                         TestEnv::writeFile(QStringLiteral("bad.ttf"), "junk")));
    EXPECT_TRUE(AppFonts::talvoFamily().isEmpty());
    EXPECT_EQ(AppFonts::talvo(20.4).pixelSize(), 20);
    EXPECT_EQ(AppFonts::robotoMono(0.2).pixelSize(), 1);
    EXPECT_EQ(AppFonts::talvo(12).family(), QFont().family());
    EXPECT_EQ(logText().count(QStringLiteral("none.ttf")), 1);
    EXPECT_EQ(logText().count(QStringLiteral("bad.ttf")), 1);
}

TEST(AppFonts, ALoadedFaceIsUsedByItsFamilyName) {
    const QString face = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");
    if (!QFile::exists(face)) {
        GTEST_SKIP() << "no font file to load on this machine";
    }
    EXPECT_TRUE(AppFonts::registerFiles(face, face));
    EXPECT_EQ(AppFonts::robotoMono(14).family(), AppFonts::robotoMonoFamily());
    EXPECT_EQ(AppFonts::talvoFamily(), QStringLiteral("DejaVu Sans Mono"));
}

TEST(StartPictures, AStartDrawsWhatTheLastOneKeptUntilTheSourceChanges) {
    const QString keptFile = TestEnv::dir() + QStringLiteral("/cache/start_pictures");
    const QString source = writeBmp(QStringLiteral("kept.bmp"), QColor(255, 0, 0, 128));
    const QDateTime stamp = QFileInfo(source).lastModified();

    bool written = false;
    const QImage decoded = loadInAStart(keptFile, source, &written).toImage();
    ASSERT_EQ(decoded.size(), QSize(20, 10));
    EXPECT_TRUE(written);

    // The source is swapped for a green picture of the same size and time: the next start
    // still draws the kept red one, pixel for pixel, and writes nothing.
    writeBmp(QStringLiteral("kept.bmp"), Qt::green);
    setModified(source, stamp);
    EXPECT_EQ(loadInAStart(keptFile, source, &written).toImage(), decoded);
    EXPECT_FALSE(written);

    // A newer source is decoded again and kept in place of the old one.
    setModified(source, stamp.addSecs(10));
    EXPECT_EQ(loadInAStart(keptFile, source, &written).toImage().pixelColor(5, 5),
              QColor(Qt::green));
    EXPECT_TRUE(written);
    StartPictures next(keptFile);
    EXPECT_EQ(next.count(), 1);
    EXPECT_EQ(next.find(source, QSize(20, 20)).pixelColor(5, 5), QColor(Qt::green));
    EXPECT_TRUE(next.find(source, QSize(40, 40)).isNull()) << "kept only at the size drawn";

    // Pictures loaded after the first frame are not kept, and what the start did not draw
    // goes from the file.
    const QString later = writeBmp(QStringLiteral("later.bmp"), Qt::blue);
    StartPictures start(keptFile);
    start.add(later, QSize(20, 20), QImage(later));
    EXPECT_TRUE(start.keep());
    start.add(source, QSize(20, 20), QImage(source));
    EXPECT_FALSE(start.keep());
    StartPictures afterwards(keptFile);
    EXPECT_EQ(afterwards.count(), 1);
    EXPECT_FALSE(afterwards.find(later, QSize(20, 20)).isNull());
    EXPECT_TRUE(afterwards.find(source, QSize(20, 20)).isNull());
}

TEST(StartPictures, ADamagedFileKeepsNothingAndIsWrittenAfresh) {
    const QString keptFile = TestEnv::dir() + QStringLiteral("/damaged/start_pictures");
    const QString source = writeBmp(QStringLiteral("damaged.bmp"), Qt::red);
    loadInAStart(keptFile, source);
    const QByteArray good = TestEnv::readFile(keptFile);
    ASSERT_GT(good.size(), 20 * 10 * 4);

    QByteArray flipped = good;
    flipped[0] = char(flipped[0] ^ 0x55);  // another kind of file
    QByteArray tall = good;
    tall[good.size() - 20 * 10 * 4 - 1] = char(100);  // a height whose pixels pass the file's end
    const QList<QByteArray> damaged{QByteArray(),  QByteArray("not kept pictures"), good.left(10),
                                    good.left(40), good.left(good.size() - 1),      flipped,
                                    tall};
    for (const QByteArray& bytes : damaged) {
        TestEnv::writeFile(QStringLiteral("damaged/start_pictures"), bytes);
        StartPictures kept(keptFile);
        EXPECT_EQ(kept.count(), 0) << bytes.size() << " bytes";
        EXPECT_TRUE(kept.find(source, QSize(20, 20)).isNull());
        // Decoded as before, and the file is good again for the next start.
        bool written = false;
        EXPECT_EQ(loadInAStart(keptFile, source, &written).toImage().pixelColor(3, 3),
                  QColor(Qt::red));
        EXPECT_TRUE(written);
        EXPECT_EQ(StartPictures(keptFile).count(), 1);
    }
}

TEST(StartPictures, AFullDiskKeepsTheFileThatWasThere) {
    const QString folder = TestEnv::dir() + QStringLiteral("/full");
    const QString keptFile = folder + QStringLiteral("/start_pictures");
    const QString source = writeBmp(QStringLiteral("red.bmp"), Qt::red);
    loadInAStart(keptFile, source);
    const QByteArray good = TestEnv::readFile(keptFile);
    ASSERT_FALSE(good.isEmpty());
    SmallDisk disk(folder, 0);
    if (!disk.ok()) {
        GTEST_SKIP() << disk.why().toStdString();
    }
    disk.fill();

    // Another picture drawn: the file would change, but there is no room for it.
    const QString other = writeBmp(QStringLiteral("blue.bmp"), Qt::blue);
    StartPictures start(keptFile);
    start.add(other, QSize(20, 20), QImage(other));
    EXPECT_FALSE(start.keep());
    EXPECT_EQ(TestEnv::readFile(keptFile), good);
}
