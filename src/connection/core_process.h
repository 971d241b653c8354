#pragma once

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "platform/process_start_decided.h"

// One run of a core (Xray or sing-box): started directly, without a shell, in the client's
// working directory with its environment. Standard output goes nowhere, so a core can never
// block on writing it; standard error is reported chunk by chunk.
class CoreProcess : public QObject {
    Q_OBJECT
public:
    CoreProcess(QString program, QStringList arguments);
    // Ends the process if it still runs.
    ~CoreProcess() override;

    // Completes once the program runs (true) or could not be started (false).
    QCoro::Task<bool> start();

    // The id of the started process; 0 before it started or when it could not be started.
    qint64 processId() const { return _processId; }
    QString program() const { return _program; }
    QString errorString() const;
    bool isRunning() const;

    // Stops reporting standard error and kills the process if it still runs, without waiting
    // for its end. A start() still waiting completes (false) before this returns.
    void end();

    // How many bytes of its last standard error endedByItself() quotes at most.
    static constexpr qsizetype lastWordsLimit = 600;

Q_SIGNALS:
    // A chunk of standard error, decoded as UTF-8 with malformed bytes replaced.
    void standardErrorChunk(const QString& chunk);
    // The process ended without end(): killed by someone else, crashed or gave up. `how` says
    // which ("exited with code 23", "killed by signal 9"), followed by the last lines it wrote
    // on standard error, if any.
    void endedByItself(const QString& how);

private:
    QString _howItEnded() const;

    QString _program;
    QStringList _arguments;
    // Not a child: a QProcess destroyed while its process runs would block until it ends.
    QProcess* _process;
    qint64 _processId = 0;
    // Set while start() waits.
    ProcessStartDecided* _startDecision = nullptr;
    bool _ending = false;
    // The end of what it wrote on standard error, for the words it ended with.
    QByteArray _lastWords;
};
