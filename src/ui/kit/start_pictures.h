#pragma once

#include <QHash>
#include <QImage>
#include <QSize>
#include <QString>

// The pictures a start of the window decodes before its first frame, kept decoded in one file,
// so that the next start reads them in one go instead of loading the image plug-ins and
// decoding each. A picture is kept with its source file's size and modification time and used
// only while the source is unchanged; a missing or damaged file means decoding as before.
class StartPictures {
public:
    // What the file may hold at most; a larger one is not read.
    static constexpr qint64 fileLimit = 16 * 1024 * 1024;
    static constexpr int sideLimit = 4096;

    // Reads the pictures `file` keeps.
    explicit StartPictures(QString file);

    // The picture of the file `source` asked for at `size`, when kept and the source is
    // unchanged; a null image otherwise.
    QImage find(const QString& source, const QSize& size);
    // A picture this start decoded, kept for the next start.
    void add(const QString& source, const QSize& size, const QImage& image);
    // Writes the pictures this start found or added when they differ from those read, then
    // lets go of them; nothing is added after. Whether the file was written.
    bool keep();

    qsizetype count() const { return _pictures.size(); }

private:
    // A source file's size and modification time; a missing file has no size.
    struct Stamp {
        qint64 bytes = -1;
        qint64 modified = 0;
        bool operator==(const Stamp&) const = default;
    };
    struct Picture {
        QString source;
        QSize asked;
        Stamp stamp;
        QImage image;
    };
    static Stamp _stampOf(const QString& source);
    static QString _key(const QString& source, const QSize& size);
    void _read();

    QString _file;
    // Read from the file, then the ones this start used.
    QHash<QString, Picture> _pictures;
    QHash<QString, Picture> _used;
    bool _changed = false;
    bool _kept = false;
};
