#pragma once

class QWidget;

// Every on-screen size is a fraction of this: the mean of the window's width and height in
// logical pixels. Before the widget sits in a real window, the program's fixed 393 x 752 window
// is assumed (572.5).
double sizeFactor(const QWidget* w);

// Whether the window is wider than tall, judged by the same window as sizeFactor: before the
// widget sits in a real window, the program's portrait window is assumed, so a size measured
// while a widget is still being built (and cached by its layout) is the one it keeps.
bool isLandscape(const QWidget* w);

// `fraction` of the size factor, rounded to whole pixels.
int scaledPixels(const QWidget* w, double fraction);

// The size factor of the program's fixed window.
constexpr double defaultSizeFactor = (393.0 + 752.0) / 2.0;
