// talvovpn-screens [--paste TEXT] SCREEN: the window program with the named screen opened once it
// is up, for scripts/screenshots (see screen_preview.h for the names). Built beside talvovpn and
// never installed.
#include <QCommandLineParser>
#include <QCoreApplication>

#include "app/window_program.h"
#include "screen_preview.h"

int main(int argc, char** argv) {
    return WindowProgram::run(argc, argv, [](const WindowProgram::Parts& parts) {
        QCommandLineParser parser;
        const QCommandLineOption paste(QStringLiteral("paste"),
                                       QStringLiteral("The key the key page pictures paste."),
                                       QStringLiteral("TEXT"));
        parser.addOption(paste);
        parser.addPositionalArgument(QStringLiteral("screen"), QStringLiteral("The screen."));
        parser.process(QCoreApplication::arguments());
        const QStringList screen = parser.positionalArguments();
        return std::make_unique<ScreenPreview>(screen.value(0, QStringLiteral("main")),
                                               parser.value(paste), parts.root, parts.registry,
                                               parts.settings);
    });
}
