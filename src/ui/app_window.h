#pragma once

#include <QWidget>

// The program's single fixed 393 x 752 window. Its close button hides it; the process goes on
// in the tray until the user quits from there.
class AppWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int fixedWidth = 393;
    static constexpr int fixedHeight = 752;

    explicit AppWindow(QWidget* rootScreen, QWidget* parent = nullptr);

    // Shows the window centred on its screen and gives it the keyboard focus.
    void showCentred();

Q_SIGNALS:
    void closeRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
};
