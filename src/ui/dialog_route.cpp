#include "ui/dialog_route.h"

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
}
