#include <QApplication>
#include <QDir>

#include "core/app_info.h"
#include "core/startup_housekeeping.h"
#include "ui/app_shell.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    AppInfo::applyApplicationIdentity();
    // The window only hides on close; the process lives in the tray until "Quit".
    QApplication::setQuitOnLastWindowClosed(false);

    StartupHousekeeping::run();

    AppShell shell(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("assets")));
    shell.show();
    return app.exec();
}
