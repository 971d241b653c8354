#include <QCoreApplication>
#include <QTextStream>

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
    QTextStream(stderr) << "usage: talvovpn-cli --version" << Qt::endl;
    return 2;
}
