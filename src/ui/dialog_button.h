#pragma once

#include <QString>
#include <functional>

// One button of an error or information dialog: its text and what it does (the dialog says
// what happens before, such as closing).
struct DialogButton {
    QString label;
    std::function<void()> onTap;
};
