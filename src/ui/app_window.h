#pragma once

#include <QWidget>

// The program's single fixed 393 x 752 window. Its close button never closes it: the shell
// decides whether it hides (a tray icon is there to bring it back) or only minimises.
class AppWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int fixedWidth = 393;
    static constexpr int fixedHeight = 752;

    explicit AppWindow(QWidget* parent = nullptr);

    // The screen that fills the window; the window owns it. Replaces any earlier one.
    void setRootScreen(QWidget* rootScreen);
    QWidget* rootScreen() const { return _rootScreen; }

    // Shows the window centred on its screen and gives it the keyboard focus.
    void showCentred();
    // Brings a hidden or minimised window back to the front with the focus.
    void bringToFront();

Q_SIGNALS:
    void closeRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    // Shift+Tab with nothing focused ends where Shift+Tab from the first control ends, so a
    // screen that keeps its own Tab order (the main page) is entered at the end of that order.
    bool focusNextPrevChild(bool next) override;

private:
    QWidget* _rootScreen = nullptr;
};
