#include "ui/kit/app_fonts.h"

#include <QFontDatabase>
#include <QStringList>
#include <cmath>

#include "core/log.h"
#include "ui/kit/pictures.h"

QString AppFonts::_talvoFamily;
QString AppFonts::_robotoMonoFamily;

bool AppFonts::registerAll() {
    return registerFiles(talvoFile, robotoMonoFile);
}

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
