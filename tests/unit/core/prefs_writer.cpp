// Writes to a preferences file in a tight loop until it is killed. Used to show that a
// writer killed mid-write never leaves a damaged store.
#include <QCoreApplication>

#include "core/preferences.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        return 2;
    }
    Preferences prefs(QString::fromLocal8Bit(argv[1]));
    for (int i = 0;; ++i) {
        prefs.setValue(QStringLiteral("counter"), QString::number(i));
    }
}
