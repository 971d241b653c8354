#pragma once

#include <QString>

// Where a failure the user must see goes; the screens show it in the error dialog.
class ErrorReporter {
public:
    virtual ~ErrorReporter() = default;
    virtual void showError(const QString& text) = 0;
};
