#pragma once

#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QString>

class QPainter;
class StartPictures;

// Loads the picture at `assetPath` ("assets/add.webp", resolved against the executable's folder;
// an absolute path is used as it is), scaled to `size` keeping its aspect ratio. SVG sources are
// rendered at that size. Results are cached, so painting the same picture again costs a lookup.
// A picture that cannot be loaded gives a null pixmap (the caller falls back) and one log line
// per path for the whole run.
QPixmap loadPicture(const QString& assetPath, const QSize& size);

// Draws `pixmap`, loaded for a screen of pixel ratio `ratio`, centred in `area`.
void drawCentred(QPainter& painter, const QRect& area, QPixmap pixmap, qreal ratio);

// The folder that holds assets/: the executable's folder unless set once at start (an installed
// program keeps its pictures in a shared data folder).
void setAssetRoot(const QString& folder);

// The absolute file of an asset path, as loadPicture resolves it.
QString resolveAssetPath(const QString& assetPath);

// Whether the picture at `assetPath` can be loaded; it is not kept.
bool pictureExists(const QString& assetPath);

// Pictures decoded from now on are looked up in `pictures` first and added to it when decoded
// (null: none; the caller keeps it alive meanwhile).
void useStartPictures(StartPictures* pictures);
