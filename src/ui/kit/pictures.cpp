/*
 * Turns asset paths into pixmaps of a requested pixel size. loadPicture asks the pixmap cache,
 * then the set of known failures, then the start pictures if there are any, and decodes the file
 * last; a success goes into the cache and a failure into the set. The asset root, the start
 * pictures and the failures are shared by the whole process and have no lock, so calls belong on
 * the GUI thread, as QPixmap itself does.
 */
#include "ui/kit/pictures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPixmapCache>
#include <QSet>

#include "core/log.h"
#include "ui/kit/start_pictures.h"

namespace {

bool isSvg(const QString& path) {
    return path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive);
}

QImage readImage(const QString& file, const QSize& size) {
    // Vector pictures come through Qt's SVG image plug-in, which draws them at the asked size,
    // so that the SVG module is loaded with the first one rather than at every start.
    QImageReader reader(file);
    reader.setAutoTransform(true);
    if (size.isValid() && !size.isEmpty()) {
        const QSize natural = reader.size();
        if (natural.isValid() && !natural.isEmpty()) {
            // Fits the picture inside the asked box, enlarging it if need be: 400 x 200 asked at
            // 100 x 100 is decoded at 100 x 50.
            reader.setScaledSize(natural.scaled(size, Qt::KeepAspectRatio));
        } else if (isSvg(file)) {
            // A drawing that states no size has no proportions to keep, so it is asked to fill the
            // box.
            reader.setScaledSize(size);
        }
    }
    QImage image = reader.read();
    if (!image.isNull() && size.isValid() && !size.isEmpty() &&
        (image.width() > size.width() || image.height() > size.height())) {
        // Formats that cannot scale while decoding.
        image = image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

// Paths already reported as unloadable, so that a picture painted every frame logs once.
QSet<QString>& reportedFailures() {
    static QSet<QString> reported;
    return reported;
}

StartPictures*& startPictures() {
    static StartPictures* pictures = nullptr;
    return pictures;
}

QString& assetRoot() {
    static QString root;
    return root;
}

}  // namespace

void useStartPictures(StartPictures* pictures) {
    startPictures() = pictures;
}

// Call this before the first load: cached pixmaps and failures are filed under the asset path, not
// the resolved file, so they would outlive a change of folder.
void setAssetRoot(const QString& folder) {
    assetRoot() = folder;
}

QString resolveAssetPath(const QString& assetPath) {
    if (QFileInfo(assetPath).isAbsolute()) {
        return assetPath;
    }
    const QString& root = assetRoot();
    return QDir(root.isEmpty() ? QCoreApplication::applicationDirPath() : root).filePath(assetPath);
}

QPixmap loadPicture(const QString& assetPath, const QSize& size) {
    if (assetPath.isEmpty()) {
        return {};
    }
    // QPixmapCache is shared by the whole program, so the prefix keeps these keys apart from
    // others, and each size has its own entry.
    const QString key =
        QStringLiteral("talvo:%1:%2x%3").arg(assetPath).arg(size.width()).arg(size.height());
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap)) {
        return pixmap;
    }
    // A failure counts for the path at all sizes, so a file that appears later in the run is not
    // tried again.
    if (reportedFailures().contains(assetPath)) {
        return {};
    }
    const QString file = resolveAssetPath(assetPath);
    StartPictures* kept = startPictures();
    QImage image = kept ? kept->find(file, size) : QImage();
    if (image.isNull()) {
        image = readImage(file, size);
        if (kept && !image.isNull()) {
            kept->add(file, size, image);
        }
    }
    if (image.isNull()) {
        reportedFailures().insert(assetPath);
        Log::log(QStringLiteral("Picture %1 could not be loaded").arg(assetPath));
        return {};
    }
    pixmap = QPixmap::fromImage(image);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

bool pictureExists(const QString& assetPath) {
    // Goes past the cache and the failure set, so asking about a missing picture logs nothing and
    // does not block a later load.
    return !readImage(resolveAssetPath(assetPath), QSize(16, 16)).isNull();
}

void drawCentred(QPainter& painter, const QRect& area, QPixmap pixmap, qreal ratio) {
    // The pixmap came by value, so the caller's keeps its own ratio. An 80 pixel pixmap at ratio 2
    // measures 40 and starts 5 pixels into a 50 pixel area.
    pixmap.setDevicePixelRatio(ratio);
    const QSize logical = pixmap.deviceIndependentSize().toSize();
    painter.drawPixmap(area.left() + (area.width() - logical.width()) / 2,
                       area.top() + (area.height() - logical.height()) / 2, pixmap);
}
