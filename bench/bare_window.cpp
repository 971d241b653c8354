// The floor of the window start-up benchmark: a bare Qt Widgets window of the window program's
// size, shown at once.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(393, 752);
    window.show();
    return app.exec();
}
