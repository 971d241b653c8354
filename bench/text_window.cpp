// A second floor for the window start-up benchmark: the bare window with one line of text in
// the window program's pixel face. The first text a Qt program draws reads the font
// configuration and loads a face, which the bare window, drawing none, never does; starting
// this in its place (window_start_bench --against text_window) shows what that costs.
#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int face = QFontDatabase::addApplicationFont(QCoreApplication::applicationDirPath() +
                                                       QStringLiteral("/assets/fonts/talvo.ttf"));
    QWidget window;
    window.resize(393, 752);
    auto* column = new QVBoxLayout(&window);
    auto* title = new QLabel(QStringLiteral("Talvo VPN"), &window);
    QFont font(QFontDatabase::applicationFontFamilies(face).value(0));
    font.setPixelSize(22);
    title->setFont(font);
    column->addWidget(title);
    window.show();
    return app.exec();
}
