#pragma once

#include <QWidget>

// The root screen. Every other screen is pushed over it.
class MyApp : public QWidget {
    Q_OBJECT
public:
    explicit MyApp(QWidget* parent = nullptr);
};
