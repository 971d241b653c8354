// talvovpn-screens [--paste TEXT] SCREEN: the window program with the named screen opened once it
// is up, for scripts/screenshots (see screen_preview.h for the names). Built beside talvovpn and
// never installed.
#include <QCommandLineParser>
#include <QStringList>
#include <cstdio>

#include "app/window_program.h"
#include "screen_preview.h"

int main(int argc, char** argv) {
    // Read before the program starts: the screen decides what its connection is made with.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    QCommandLineParser parser;
    const QCommandLineOption paste(QStringLiteral("paste"),
                                   QStringLiteral("The key the key page pictures paste."),
                                   QStringLiteral("TEXT"));
    parser.addOption(paste);
    parser.addPositionalArgument(QStringLiteral("screen"), QStringLiteral("The screen."));
    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "%s\n", qPrintable(parser.errorText()));
        return 1;
    }
    const QString screen = parser.positionalArguments().value(0, QStringLiteral("main"));
    const QString pasteText = parser.value(paste);
    return WindowProgram::run(
        argc, argv,
        [&screen, &pasteText](const WindowProgram::Parts& parts) {
            return std::make_unique<ScreenPreview>(screen, pasteText, parts.root, parts.registry,
                                                   parts.settings);
        },
        ScreenPreview::connectionFor(screen));
}
