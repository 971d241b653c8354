/*
 * Lets the first real answer, or a plain settle(), end the wait exactly once.
 */
#include "backend/first_answer.h"

void FirstAnswer::offer(std::optional<ApiAnswer> offered) {
    if (_isSettled || !offered) {
        return;
    }
    _answer = std::move(offered);
    settle();
}

void FirstAnswer::settle() {
    if (_isSettled) {
        return;
    }
    // Set before the signal, so a slot that calls back in changes nothing.
    _isSettled = true;
    Q_EMIT settled();
}
