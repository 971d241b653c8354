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
    _process->setStandardOutputFile(QProcess::nullDevice());
    QObject::connect(_process, &QProcess::readyReadStandardError, this, [this] {
        Q_EMIT standardErrorChunk(QString::fromUtf8(_process->readAllStandardError()));
    });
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
    QObject::disconnect(_process, &QProcess::readyReadStandardError, this, nullptr);
    if (_process->state() != QProcess::NotRunning) {
        _process->kill();
    }
    if (ProcessStartDecided* decision = std::exchange(_startDecision, nullptr)) {
        decision->decideNow();
    }
}
