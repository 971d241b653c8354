#pragma once

#include <QObject>
#include <optional>

#include "backend/api_answer.h"

// The meeting point of requests that run at once: the first answer offered settles it, and
// whatever is offered afterwards changes nothing.
class FirstAnswer : public QObject {
    Q_OBJECT
public:
    std::optional<ApiAnswer> answer;
    bool isSettled = false;

    // Takes `offered` when it is an answer and nothing has settled yet.
    void offer(std::optional<ApiAnswer> offered);
    // Ends the wait with whatever has been taken so far.
    void settle();

Q_SIGNALS:
    void settled();
};
