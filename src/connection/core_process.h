#pragma once

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "platform/process_start_decided.h"

// One run of a core (Xray or sing-box): started directly, without a shell, in the client's
// working directory with its environment. Its standard output and standard error are read as
// one stream and reported chunk by chunk, so a core can never block on writing either: Xray
// writes its log, its start-up errors among them, on standard output.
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
    // The end of what it has written lately (at most recentOutputLimit bytes).
    const QByteArray& recentOutput() const { return _recentOutput; }
    QString errorString() const;
    bool isRunning() const;

    // Stops reporting standard error and kills the process if it still runs, without waiting
    // for its end. A start() still waiting completes (false) before this returns.
    void end();

    // How much of its last output endedByItself() quotes at most: lines, and bytes.
    static constexpr qsizetype lastWordsLines = 3;
    static constexpr qsizetype lastWordsLimit = 400;
    // How much of its latest output recentOutput() keeps.
    static constexpr qsizetype recentOutputLimit = 16384;

Q_SIGNALS:
    // A chunk of its output, decoded as UTF-8 with malformed bytes replaced.
    void outputChunk(const QString& chunk);
    // The process ended without end(): killed by someone else, crashed or gave up. `how` says
    // which ("exited with code 23", "killed by signal 9"), followed by the last lines it wrote,
    // if any.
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
    QByteArray _recentOutput;
};
