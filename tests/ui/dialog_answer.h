#pragma once

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

// What an awaited dialog gave, seen from a test: whether it completed and with which answer.
struct DialogOutcome {
    bool done = false;
    std::optional<bool> answer;
};

inline QCoro::Task<void> awaitInto(QCoro::Task<std::optional<bool>> task,
                                   std::shared_ptr<DialogOutcome> outcome) {
    outcome->answer = co_await std::move(task);
    outcome->done = true;
}

inline QCoro::Task<void> awaitInto(QCoro::Task<void> task, std::shared_ptr<DialogOutcome> outcome) {
    co_await std::move(task);
    outcome->done = true;
}

// Starts awaiting `task` (already running) and returns where its outcome will appear.
template <typename Task>
std::shared_ptr<DialogOutcome> track(Task task) {
    auto outcome = std::make_shared<DialogOutcome>();
    awaitInto(std::move(task), outcome);
    return outcome;
}
