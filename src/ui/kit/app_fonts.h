#pragma once

#include <QFont>
#include <QString>

// The two faces the screens use, loaded from the program's own files: "talvo" for titles and
// buttons, "robotoMono" for body texts. A face whose file is missing falls back to the default
// face (one log line at start).
class AppFonts {
public:
    // Loads assets/fonts/talvo.ttf and assets/fonts/robotoMono.ttf next to the executable.
    // Called once at start; true when both loaded.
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

private:
    static QFont _font(const QString& family, double pixelSize);
    static QString _register(const QString& assetPath);

    static QString _talvoFamily;
    static QString _robotoMonoFamily;
};
