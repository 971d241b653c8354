#include "ui/dialog_route.h"

#include <utility>

DialogRoute::~DialogRoute() {
    // An awaiting caller must resume even when the window goes away under its dialog.
    finish(std::nullopt);
}

void DialogRoute::finish(std::optional<bool> answer) {
    if (_finished) {
        return;
    }
    _finished = true;
    _answer = answer;
    Q_EMIT finished();
    if (auto waiting = std::exchange(_waiting, {})) {
        waiting.resume();
    }
}
