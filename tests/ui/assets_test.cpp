// The build's asset folder holds every picture the screens ask for and the three font files, and
// each of them actually loads: a name typo, a missing image plug-in or a font without Cyrillic
// would otherwise show up only as a blank spot or a fallback face on screen.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImage>
#include <QImageReader>
#include <QRawFont>

#include "keys/vless_location_new.h"
#include "ui/kit/app_fonts.h"
#include "ui/kit/pictures.h"

namespace {

QString binPath(const QString& relative) {
    return QDir(QStringLiteral(TALVO_BIN_DIR)).filePath(relative);
}

// Loads a picture the way the screens do and checks its bytes match its name's format, so a
// PNG saved under a .webp name (or the reverse) does not slip through on a lenient reader.
QImage loadPicture(const QString& relative) {
    QImageReader reader(binPath(relative));
    const QImage image = reader.read();
    EXPECT_FALSE(image.isNull()) << qPrintable(relative) << ": "
                                 << qPrintable(reader.errorString());
    EXPECT_EQ(QImageReader::imageFormat(binPath(relative)), QFileInfo(relative).suffix().toLatin1())
        << qPrintable(relative);
    return image;
}

TEST(Assets, EveryNamedPictureLoads) {
    const char* const pictures[] = {
        "assets/add.webp",
        "assets/settings.webp",
        "assets/sort.webp",
        "assets/update.webp",
        "assets/close.webp",
        "assets/refresh.webp",
        "assets/paste.webp",
        "assets/keys.webp",
        "assets/alert.webp",
        "assets/error.webp",
        "assets/anchor.webp",
        "assets/cyber_talvo.webp",
        "assets/win.webp",
        "assets/world.png",
        "assets/world_disabled.png",
        "assets/radioButton.png",
        "assets/radioButtonActive.png",
        "assets/question.png",
        "assets/change.png",
        "assets/Incognito.png",
        "assets/Incognito.webp",
        "assets/Home.webp",
        "assets/Messages.webp",
        "assets/Notes.webp",
        "assets/TG.webp",
        "assets/Translate.webp",
        "assets/tumblr.png",
        "assets/fdd.webp",
        "assets/app_icon.ico",
    };
    for (const char* picture : pictures) {
        const QImage image = loadPicture(QString::fromLatin1(picture));
        // Icons are drawn on a transparent ground; a fully transparent one drew nothing.
        bool drawn = false;
        for (int y = 0; y < image.height() && !drawn; ++y)
            for (int x = 0; x < image.width() && !drawn; ++x) drawn = qAlpha(image.pixel(x, y)) > 0;
        EXPECT_TRUE(drawn) << picture;
    }
}

// Every flag the key data model can name, plus the two used for servers without a country.
// Round flags must really be round: clear corners, solid centre.
TEST(Assets, EveryCountryHasItsRectangularAndRoundFlag) {
    QStringList rectangular{VlessLocations::notFoundFlag};
    QStringList round{VlessLocations::notFoundFlagCircle};
    for (VlessLocationNew l : VlessLocations::all()) {
        rectangular << VlessLocations::flag(l);
        round << VlessLocations::flagCircle(l);
    }
    ASSERT_EQ(rectangular.size(), VlessLocations::count + 1);
    for (const QString& path : rectangular) {
        const QImage image = loadPicture(path);
        if (image.isNull())
            continue;
        EXPECT_EQ(image.width() * 3, image.height() * 4) << qPrintable(path);
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 255) << qPrintable(path);
    }
    for (const QString& path : round) {
        const QImage image = loadPicture(path);
        if (image.isNull())
            continue;
        EXPECT_EQ(image.width(), image.height()) << qPrintable(path);
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << qPrintable(path);
        EXPECT_EQ(qAlpha(image.pixel(image.width() - 1, image.height() - 1)), 0)
            << qPrintable(path);
        EXPECT_EQ(qAlpha(image.pixel(image.width() / 2, image.height() / 2)), 255)
            << qPrintable(path);
    }
}

// Both faces load from the app's own files and draw every Russian letter themselves: the
// interface's Russian texts would otherwise fall back to whatever face the system has.
TEST(Assets, FontsLoadAndCoverRussian) {
    const QString russian = QStringLiteral(
        "Подключиться АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюя");
    for (const char* file : {"assets/fonts/talvo.ttf", "assets/fonts/robotoMono.ttf",
                             "assets/fonts/robotoMono-Bold.ttf"}) {
        const QString path = binPath(QString::fromLatin1(file));
        const int id = QFontDatabase::addApplicationFont(path);
        ASSERT_NE(id, -1) << file;
        EXPECT_FALSE(QFontDatabase::applicationFontFamilies(id).isEmpty()) << file;

        const QRawFont raw(path, 16);
        ASSERT_TRUE(raw.isValid()) << file;
        for (const QChar c : russian + QStringLiteral("Talvo VPN 0123456789"))
            EXPECT_TRUE(raw.supportsCharacter(c)) << file << " lacks " << qPrintable(QString(c));
    }
}

// Bold Roboto Mono comes from the bold file, not from the regular face drawn thicker: with the
// folder handed to fontconfig, and with each file handed to Qt (a font database read before,
// or a system without fontconfig).
void expectTheProgramsFaces() {
    setAssetRoot(QStringLiteral(TALVO_BIN_DIR));
    ASSERT_TRUE(AppFonts::registerAll());
    EXPECT_EQ(AppFonts::talvoFamily(), QStringLiteral("Press Start 2P"));
    EXPECT_EQ(AppFonts::robotoMonoFamily(), QStringLiteral("Roboto Mono"));

    QFont bold = AppFonts::robotoMono(16);
    bold.setBold(true);
    const QRawFont raw = QRawFont::fromFont(bold);
    ASSERT_TRUE(raw.isValid());
    EXPECT_EQ(raw.styleName(), QStringLiteral("Bold"));
    EXPECT_EQ(QRawFont::fromFont(AppFonts::robotoMono(16)).styleName(), QStringLiteral("Regular"));
}

TEST(Assets, TheProgramsFacesLoadWithRobotoMonosBoldFile) {
    expectTheProgramsFaces();
}

TEST(Assets, TheProgramsFacesLoadOneByOneIntoAFontDatabaseReadBefore) {
    ASSERT_FALSE(QFontDatabase::families().isEmpty());
    expectTheProgramsFaces();
}

}  // namespace
