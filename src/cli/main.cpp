#include <QCoreApplication>
#include <QTextStream>

#include "cli/config_commands.h"
#include "core/app_info.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    AppInfo::applyApplicationIdentity();
    const QStringList args = QCoreApplication::arguments();
    QTextStream out(stdout);
    if (args.size() == 2 && args[1] == QStringLiteral("--version")) {
        out << AppInfo::version << Qt::endl;
        return 0;
    }
    if (args.size() >= 2 && isConfigCommand(args[1])) {
        return runConfigCommand(args.mid(1));
    }
    QTextStream(stderr) << "usage: talvovpn-cli --version" << Qt::endl;
    return 2;
}
