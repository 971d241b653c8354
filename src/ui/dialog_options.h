#pragma once

// How a dialog sits over the window: the barrier's black opacity (0 to 1) and whether a click
// on the barrier closes the dialog without an answer.
struct DialogOptions {
    bool barrierDismissible = true;
    double barrierOpacity = 0.75;
};
