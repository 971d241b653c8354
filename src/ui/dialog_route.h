#pragma once

#include <QObject>
#include <optional>

// One open dialog as the navigator tracks it. It reports the answer exactly once: when the
// dialog closes, or with none when it goes away unanswered, so an awaiting caller always
// resumes.
class DialogRoute : public QObject {
    Q_OBJECT
public:
    DialogRoute() = default;
    ~DialogRoute() override;

    std::optional<bool> answer() const { return _answer; }
    bool isFinished() const { return _finished; }
    void finish(std::optional<bool> answer);

Q_SIGNALS:
    void finished();

private:
    std::optional<bool> _answer;
    bool _finished = false;
};
