#include "connection/core_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

CoreProcess::CoreProcess(QString program, QStringList arguments)
    : _program(std::move(program)), _arguments(std::move(arguments)), _process(new QProcess) {
    _process->setProgram(_program);
    _process->setArguments(_arguments);
    _process->setWorkingDirectory(QDir::currentPath());
    _process->setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(_process, &QProcess::readyReadStandardOutput, this, [this] {
        const QByteArray chunk = _process->readAllStandardOutput();
        _recentOutput.append(chunk);
        if (_recentOutput.size() > recentOutputLimit) {
            _recentOutput.remove(0, _recentOutput.size() - recentOutputLimit);
        }
        Q_EMIT outputChunk(QString::fromUtf8(chunk));
    });
    QObject::connect(_process, &QProcess::finished, this, [this] {
        if (!_ending) {
            Q_EMIT endedByItself(_howItEnded());
        }
    });
}

QString CoreProcess::_howItEnded() const {
    QString how;
    if (_process->exitStatus() == QProcess::NormalExit) {
        how = QStringLiteral("exited with code %1").arg(_process->exitCode());
    } else {
#ifdef Q_OS_WIN
        how = QStringLiteral("crashed (0x%1)")
                  .arg(uint(_process->exitCode()), 8, 16, QLatin1Char('0'));
#else
        // Qt gives the signal's number as the code of a process that a signal ended.
        how = QStringLiteral("killed by signal %1").arg(_process->exitCode());
#endif
    }
    // Its last few lines, cut to whole lines where they are long (one long line is cut as it is).
    QByteArrayList lines = _recentOutput.trimmed().split('\n');
    if (lines.size() > lastWordsLines) {
        lines = lines.mid(lines.size() - lastWordsLines);
    }
    QByteArray words = lines.join('\n');
    if (words.size() > lastWordsLimit) {
        words = words.right(lastWordsLimit);
        const qsizetype lineEnd = words.indexOf('\n');
        if (lineEnd >= 0 && lineEnd + 1 < words.size()) {
            words = words.mid(lineEnd + 1);
        }
    }
    if (!words.isEmpty()) {
        how += QStringLiteral("; its last words: ") + QString::fromUtf8(words);
    }
    return how;
}

CoreProcess::~CoreProcess() {
    end();
    QObject::disconnect(_process, nullptr, this, nullptr);
    if (_process->state() == QProcess::NotRunning) {
        delete _process;
    } else {
        // Deleted once the kill of end() has taken effect, or with the application when that
        // ends first (a program leaving right after a disconnect), so it is never left behind.
        QProcess* process = _process;
        if (QCoreApplication* app = QCoreApplication::instance();
            app && app->thread() == process->thread()) {
            process->setParent(app);
        }
        QObject::connect(process, &QProcess::stateChanged, process,
                         [process](QProcess::ProcessState state) {
                             if (state == QProcess::NotRunning) {
                                 process->deleteLater();
                             }
                         });
    }
}

QCoro::Task<bool> CoreProcess::start() {
    QPointer<CoreProcess> self(this);
    _process->start();
    // end() decides the start at once: whoever ended the process has given up on it.
    ProcessStartDecided decided(_process);
    _startDecision = &decided;
    co_await decided;
    if (!self) {
        co_return false;
    }
    _startDecision = nullptr;
    if (_process->state() == QProcess::Running) {
        _processId = _process->processId();
    }
    co_return _processId != 0;
}

QString CoreProcess::errorString() const {
    // A core not put in place yet is the usual failure of a fresh install: say where it goes.
    if (_process->error() == QProcess::FailedToStart && !QFileInfo::exists(_program)) {
        return _process->errorString() + QStringLiteral(" (put the core's executable at %1)")
                                             .arg(QDir::current().absoluteFilePath(_program));
    }
    return _process->errorString();
}

bool CoreProcess::isRunning() const {
    return _process->state() != QProcess::NotRunning;
}

void CoreProcess::end() {
    _ending = true;
    QObject::disconnect(_process, &QProcess::readyReadStandardOutput, this, nullptr);
    if (_process->state() != QProcess::NotRunning) {
        _process->kill();
    }
    if (ProcessStartDecided* decision = std::exchange(_startDecision, nullptr)) {
        decision->decideNow();
    }
}
