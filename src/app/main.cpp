#include <QApplication>
#include <QDir>

#include "core/app_info.h"
#include "core/startup_housekeeping.h"
#include "platform/termination_signals.h"
#include "ui/app_shell.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    AppInfo::applyApplicationIdentity();
    // The window only hides on close; the process lives in the tray until "Quit".
    QApplication::setQuitOnLastWindowClosed(false);
    // Installed first, so a stop request during the start is not lost.
    TerminationSignals termination;

    StartupHousekeeping::run();

    AppShell shell(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("assets")));
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &shell, &AppShell::quit);
    shell.show();
    return app.exec();
}
