// Holds a text on the desktop's clipboard, as the program a person copied it from does, until
// it is killed. Prints "ready" once it owns the clipboard.
// Usage: x11_clipboard TEXT
#include <QClipboard>
#include <QGuiApplication>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        return 2;
    }
    QGuiApplication app(argc, argv);
    QGuiApplication::clipboard()->setText(QString::fromUtf8(argv[1]));
    std::puts("ready");
    std::fflush(stdout);
    return QGuiApplication::exec();
}
