#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;

// Standard input, line by line, read on the event loop as it arrives so that nothing waits
// for a line that may never come. A service may run with standard input closed or at its end
// from the start: that is reported once and the rest of the program carries on.
class StandardInputLines : public QObject {
    Q_OBJECT
public:
    // A longer line is reported cut to this many bytes and the rest of it dropped: no command
    // comes near it, and input without line breaks (/dev/zero, say) must not grow without end.
    static constexpr qsizetype lineLimit = 4096;

    explicit StandardInputLines(QObject* parent = nullptr);

    // Starts watching descriptor 0. Reports the end at once where it cannot be watched.
    void start();

Q_SIGNALS:
    // One line without its line break (a trailing CR is dropped too), decoded as UTF-8.
    void lineReceived(const QString& line);
    // No more input will come; a last line without a line break has been reported before.
    void ended();

private:
    void _read();
    void _end();

    QSocketNotifier* _notifier = nullptr;
    QByteArray _pending;
    // Dropping the rest of a line that went over the limit.
    bool _skipping = false;
    bool _ended = false;
};
