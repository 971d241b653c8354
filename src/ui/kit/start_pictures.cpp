/*
 * Keeps decoded pictures in one file between runs, so that the next start can skip decoding them.
 * The constructor reads the file into _pictures; find and add gather in _used what this run asks
 * for; keep ends the gathering and writes _used out if it differs from what was read. After keep,
 * find returns null images and add does nothing. Each entry carries its source's size and
 * modification time, by which a changed source is noticed.
 */
#include "ui/kit/start_pictures.h"

#include <QDataStream>
#include <QDateTime>
#include <QFileInfo>
#include <QSysInfo>

#include "platform/bounded_read.h"
#include "platform/safe_file.h"

namespace {

constexpr quint32 fileMagic = 0x54505331;  // "TPS1"
constexpr quint32 fileVersion = 1;
constexpr quint32 countLimit = 1024;
constexpr QImage::Format keptFormat = QImage::Format_ARGB32_Premultiplied;
constexpr int bytesPerPixel = 4;

}  // namespace

StartPictures::StartPictures(QString file) : _file(std::move(file)) {
    _read();
}

StartPictures::Stamp StartPictures::_stampOf(const QString& source) {
    const QFileInfo info(source);
    if (!info.exists()) {
        return {};
    }
    return {info.size(), info.lastModified().toMSecsSinceEpoch()};
}

QString StartPictures::_key(const QString& source, const QSize& size) {
    // The asked size is used, not the decoded one: a picture asked at 100 x 100 may come out as
    // 100 x 50 and must still be found under 100 x 100.
    return QStringLiteral("%1\n%2x%3").arg(source).arg(size.width()).arg(size.height());
}

void StartPictures::_read() {
    const Result<QByteArray> file = BoundedRead::regularFile(_file, fileLimit);
    if (!file) {
        return;
    }
    QDataStream in(file.value());
    // keep() sets the same stream version, so the layout does not shift with the Qt release in
    // use.
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0;
    quint32 version = 0;
    quint32 byteOrder = 0;
    quint32 count = 0;
    in >> magic >> version >> byteOrder >> count;
    // The pixels are kept in this machine's byte order.
    if (in.status() != QDataStream::Ok || magic != fileMagic || version != fileVersion ||
        byteOrder != static_cast<quint32>(QSysInfo::ByteOrder) || count > countLimit) {
        return;
    }
    // Filled aside and moved into place after the last entry, so a file cut short in its final
    // picture gives no pictures rather than some of them.
    QHash<QString, Picture> pictures;
    for (quint32 i = 0; i < count; ++i) {
        qint32 askedWidth = 0;
        qint32 askedHeight = 0;
        qint32 width = 0;
        qint32 height = 0;
        Picture picture;
        in >> picture.source >> askedWidth >> askedHeight >> picture.stamp.bytes >>
            picture.stamp.modified >> width >> height;
        // Checked before the image is allocated, so damaged dimensions cannot ask for more memory
        // than the rest of the file could fill: 100 x 50 needs 20000 bytes still to come. The
        // product is taken in 64 bits so that it does not overflow an int.
        if (in.status() != QDataStream::Ok || picture.stamp.bytes < 0 || width <= 0 ||
            height <= 0 || width > sideLimit || height > sideLimit ||
            qint64(width) * height * bytesPerPixel > file.value().size() - in.device()->pos()) {
            return;
        }
        // Lines of four-byte pixels follow each other without padding: one block a picture.
        picture.image = QImage(width, height, keptFormat);
        const qsizetype pixelBytes = picture.image.sizeInBytes();
        if (in.readRawData(reinterpret_cast<char*>(picture.image.bits()), pixelBytes) !=
            pixelBytes) {
            return;
        }
        picture.asked = QSize(askedWidth, askedHeight);
        const QString key = _key(picture.source, picture.asked);
        pictures.insert(key, std::move(picture));
    }
    _pictures = std::move(pictures);
}

QImage StartPictures::find(const QString& source, const QSize& size) {
    if (_kept) {
        return {};
    }
    const QString key = _key(source, size);
    const auto found = _pictures.constFind(key);
    if (found == _pictures.cend()) {
        return {};
    }
    // With a changed source the caller decodes the file anew, and add files the fresh pixels under
    // the same key.
    if (_stampOf(source) != found->stamp) {
        return {};
    }
    // Only what is asked for in this run is carried over, so pictures no longer in use drop out
    // when the file is next written.
    _used.insert(key, *found);
    return found->image;
}

void StartPictures::add(const QString& source, const QSize& size, const QImage& image) {
    // _read gives up on the whole file when one side is over sideLimit, so such a picture must not
    // get in.
    if (_kept || image.isNull() || image.width() > sideLimit || image.height() > sideLimit) {
        return;
    }
    const Stamp stamp = _stampOf(source);
    if (stamp.bytes < 0) {
        return;
    }
    // Converted because the file stores no pixel format: _read takes each picture as four-byte
    // pixels of keptFormat.
    _used.insert(_key(source, size),
                 Picture{source, size, stamp, image.convertToFormat(keptFormat)});
    _changed = true;
}

bool StartPictures::keep() {
    if (_kept) {
        return false;
    }
    _kept = true;
    // Without an add, _used holds only keys that find took from _pictures, so equal counts mean
    // equal sets. With 12 read and 12 found nothing is written; with 11 found the file is
    // rewritten without the twelfth.
    const bool same = !_changed && _used.size() == _pictures.size();
    const QHash<QString, Picture> used = std::exchange(_used, {});
    _pictures.clear();
    if (same || used.isEmpty()) {
        return false;
    }
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << fileMagic << fileVersion << static_cast<quint32>(QSysInfo::ByteOrder)
        << static_cast<quint32>(std::min<qsizetype>(used.size(), countLimit));
    quint32 written = 0;
    // Stops at the same limit as the count written above, since _read relies on that count and
    // refuses a larger one.
    for (auto it = used.cbegin(); it != used.cend() && written < countLimit; ++it, ++written) {
        const QImage& image = it->image;
        out << it->source << qint32(it->asked.width()) << qint32(it->asked.height())
            << it->stamp.bytes << it->stamp.modified << qint32(image.width())
            << qint32(image.height());
        out.writeRawData(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
    }
    // _read applies the same limit, so a larger result is dropped and the file on disk stays as it
    // was.
    if (bytes.size() > fileLimit) {
        return false;
    }
    return SafeFile::replace(_file, bytes).has_value();
}
