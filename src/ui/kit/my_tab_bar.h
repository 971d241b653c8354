#pragma once

#include <QWidget>

class MyTabBarButton;

// The row of the main page's tab buttons, spread evenly across it. To accessibility it is a
// page tab list holding the buttons as its page tabs, so a screen reader says "tab" and which
// one is selected.
class MyTabBar : public QWidget {
    Q_OBJECT
public:
    explicit MyTabBar(QWidget* parent = nullptr);

    // Appends `button` at the right end.
    void addTab(MyTabBarButton* button);
};
