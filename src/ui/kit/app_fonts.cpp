/*
 * Registers the application's two font families and builds fonts from them at a given pixel size.
 * Registration stores the family names in two static strings that talvo() and robotoMono() read,
 * so it has to come before the first font is asked for. With fontconfig the whole font folder is
 * added first, and if that does not work the files are loaded one by one through Qt.
 */
#include "ui/kit/app_fonts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QStringList>
#include <cmath>

#ifdef TALVO_HAS_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

#include "core/log.h"
#include "ui/kit/pictures.h"

// Empty until a registration succeeds, and empty again for a file that fails to load; _font then
// leaves the default family in place.
QString AppFonts::_talvoFamily;
QString AppFonts::_robotoMonoFamily;

bool AppFonts::registerAll() {
#ifdef TALVO_HAS_FONTCONFIG
    if (_registerFolderWithFontconfig()) {
        return true;
    }
#endif
    // The bold face is optional: its failure is logged but does not change the result.
    if (QFontDatabase::addApplicationFont(resolveAssetPath(robotoMonoBoldFile)) < 0) {
        Log::log(QStringLiteral("Font %1 could not be loaded, bold texts thicken the regular face")
                     .arg(robotoMonoBoldFile));
    }
    return registerFiles(talvoFile, robotoMonoFile);
}

// Adds the folder and then looks for the two files among the application's faces to learn their
// family names. Each early return leaves the stored names untouched, so registerAll can go on to
// the other way.
bool AppFonts::_registerFolderWithFontconfig() {
#ifdef TALVO_HAS_FONTCONFIG
    // Fontconfig names each face by the folder it was given and the file's name.
    const QString folder =
        QDir(QFileInfo(resolveAssetPath(talvoFile)).absolutePath()).canonicalPath();
    // canonicalPath() gives an empty string for a folder that does not exist.
    if (folder.isEmpty()) {
        return false;
    }
    const QString talvoPath = folder + u'/' + QFileInfo(talvoFile).fileName();
    const QString robotoMonoPath = folder + u'/' + QFileInfo(robotoMonoFile).fileName();
    // Kept in a variable so that the pointer passed below stays valid during the call.
    const QByteArray encodedFolder = QFile::encodeName(folder);
    if (!FcConfigAppFontAddDir(nullptr,
                               reinterpret_cast<const FcChar8*>(encodedFolder.constData()))) {
        return false;
    }
    QString talvo;
    QString robotoMono;
    if (FcFontSet* faces = FcConfigGetFonts(nullptr, FcSetApplication)) {
        for (int i = 0; i < faces->nfont; ++i) {
            // Both strings belong to the pattern, so they are copied into QStrings and not freed
            // here.
            FcChar8* file = nullptr;
            FcChar8* family = nullptr;
            if (FcPatternGetString(faces->fonts[i], FC_FILE, 0, &file) != FcResultMatch ||
                FcPatternGetString(faces->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch) {
                continue;
            }
            const QString path = QFile::decodeName(reinterpret_cast<const char*>(file));
            if (path == talvoPath) {
                talvo = QString::fromUtf8(reinterpret_cast<const char*>(family));
            } else if (path == robotoMonoPath) {
                robotoMono = QString::fromUtf8(reinterpret_cast<const char*>(family));
            }
        }
    }
    if (talvo.isEmpty() || robotoMono.isEmpty()) {
        return false;
    }
    // Not QFontDatabase::hasFamily(), which asks fontconfig for the name's aliases first.
    const QStringList known = QFontDatabase::families();
    // Qt must list both families as well, or fonts asked for by these names would silently get
    // another face.
    if (!known.contains(talvo) || !known.contains(robotoMono)) {
        return false;
    }
    _talvoFamily = talvo;
    _robotoMonoFamily = robotoMono;
    return true;
#else
    return false;
#endif
}

// Both files are tried even if the first fails, so one missing font does not cost the other; the
// result is true only when both loaded.
bool AppFonts::registerFiles(const QString& talvoPath, const QString& robotoMonoPath) {
    _talvoFamily = _register(talvoPath);
    _robotoMonoFamily = _register(robotoMonoPath);
    return !_talvoFamily.isEmpty() && !_robotoMonoFamily.isEmpty();
}

QString AppFonts::_register(const QString& assetPath) {
    const int id = QFontDatabase::addApplicationFont(resolveAssetPath(assetPath));
    const QStringList families =
        id < 0 ? QStringList{} : QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) {
        Log::log(
            QStringLiteral("Font %1 could not be loaded, the default face is used").arg(assetPath));
        return {};
    }
    return families.first();
}

QFont AppFonts::_font(const QString& family, double pixelSize) {
    QFont font;
    if (!family.isEmpty()) {
        font.setFamily(family);
    }
    // Qt rejects pixel sizes of zero or less, hence the lower bound: 27.5 becomes 28, and 0.3
    // rounds to 0 and becomes 1.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    return font;
}

QFont AppFonts::talvo(double pixelSize) {
    return _font(_talvoFamily, pixelSize);
}

QFont AppFonts::robotoMono(double pixelSize) {
    return _font(_robotoMonoFamily, pixelSize);
}

QString AppFonts::talvoFamily() {
    return _talvoFamily;
}

QString AppFonts::robotoMonoFamily() {
    return _robotoMonoFamily;
}
