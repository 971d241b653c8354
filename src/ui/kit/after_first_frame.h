#pragma once

#include <chrono>
#include <functional>
#include <optional>

class QObject;
class QWidget;

// Work that must not hold up a widget's first frame (filling fields, a request, the tray icon)
// is posted to the event loop from that frame's paint, so it runs once the frame has been drawn
// and flushed, and only once. For a window, the first expose of its native window counts too:
// a window covered by an opaque child gets no paint of its own. A widget that is never drawn
// (hidden, or covered) never runs the work, unless `atTheLatest` is given: then it runs that
// long after the widget's first show (a desktop that never exposes the window). Nothing runs
// once `context` is gone.
void afterFirstFrame(QWidget* widget, QObject* context, std::function<void()> work,
                     std::optional<std::chrono::milliseconds> atTheLatest = std::nullopt);

// The same from the widget's first show: the work is posted ahead of the first frame's paint,
// so that frame already shows what the work changes (a list scrolled to its active row).
void afterFirstShow(QWidget* widget, QObject* context, std::function<void()> work);
