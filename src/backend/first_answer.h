#pragma once

#include <QObject>
#include <optional>

#include "backend/api_answer.h"

// The meeting point of requests that run at once: the first answer offered settles it, and
// whatever is offered afterwards changes nothing.
class FirstAnswer : public QObject {
    Q_OBJECT
public:
    // What settled it; none when the wait ended without an answer.
    const std::optional<ApiAnswer>& answer() const { return _answer; }
    bool isSettled() const { return _isSettled; }

    // Takes `offered` when it is an answer and nothing has settled yet.
    void offer(std::optional<ApiAnswer> offered);
    // Ends the wait with whatever has been taken so far.
    void settle();

Q_SIGNALS:
    void settled();

private:
    std::optional<ApiAnswer> _answer;
    bool _isSettled = false;
};
