#pragma once

class QWidget;

// Every on-screen size is a fraction of this: the mean of the window's width and height in
// logical pixels. Before the widget sits in a real window, the program's fixed 393 x 752 window
// is assumed (572.5).
double sizeFactor(const QWidget* w);

// `fraction` of the size factor, rounded to whole pixels.
int scaledPixels(const QWidget* w, double fraction);

// The size factor of the program's fixed window.
constexpr double defaultSizeFactor = (393.0 + 752.0) / 2.0;
