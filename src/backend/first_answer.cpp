#include "backend/first_answer.h"

void FirstAnswer::offer(std::optional<ApiAnswer> offered) {
    if (isSettled || !offered) {
        return;
    }
    answer = std::move(offered);
    settle();
}

void FirstAnswer::settle() {
    if (isSettled) {
        return;
    }
    isSettled = true;
    Q_EMIT settled();
}
