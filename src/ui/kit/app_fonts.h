#pragma once

#include <QFont>
#include <QString>

// The two faces the screens use, loaded from the program's own files: "talvo" for titles and
// buttons, "robotoMono" for body texts, with Roboto Mono's bold file for its bold texts. A face
// whose file is missing falls back to the default face (one log line at start); without the
// bold file, bold Roboto Mono is the regular face drawn thicker.
class AppFonts {
public:
    // Loads the faces of assets/fonts next to the executable. Called once at start, before any
    // text is measured or drawn; true when both faces loaded. Where fontconfig serves the fonts,
    // the folder goes to its configuration, whose cache of the folder spares later starts
    // reading each file's character map again.
    static bool registerAll();
    // The same from the given files (absolute, or relative to the executable's folder).
    static bool registerFiles(const QString& talvoPath, const QString& robotoMonoPath);

    static QFont talvo(double pixelSize);
    static QFont robotoMono(double pixelSize);

    // The family names in use; empty while a face is not registered.
    static QString talvoFamily();
    static QString robotoMonoFamily();

    static inline const QString talvoFile = QStringLiteral("assets/fonts/talvo.ttf");
    static inline const QString robotoMonoFile = QStringLiteral("assets/fonts/robotoMono.ttf");
    static inline const QString robotoMonoBoldFile =
        QStringLiteral("assets/fonts/robotoMono-Bold.ttf");

private:
    static QFont _font(const QString& family, double pixelSize);
    static QString _register(const QString& assetPath);
    // Adds the faces' folder to fontconfig's configuration; false when a face is not there or
    // the font database was read before, which then sees none of the folder's faces.
    static bool _registerFolderWithFontconfig();

    static QString _talvoFamily;
    static QString _robotoMonoFamily;
};
