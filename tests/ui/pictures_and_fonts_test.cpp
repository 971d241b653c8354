#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QStandardPaths>

#include "core/log.h"
#include "support/test_env.h"
#include "ui/kit/app_fonts.h"
#include "ui/kit/pictures.h"
#include "ui/kit/qr_picture.h"

namespace {

QString logText() {
    return QString::fromUtf8(
        TestEnv::readFile(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
                          QStringLiteral("/talvovpn.log")));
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
