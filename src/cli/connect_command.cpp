/*
 * Connects one stored key from the command line and holds the connection until it ends or is
 * stopped. The words are parsed first, then the key is looked up, then the lock is taken, and the
 * controller is built after that, so a bad request ends before anything is locked or connected.
 * From there a HeadlessSession drives the controller: termination signals and lines of standard
 * input feed it, and its finished signal supplies the exit code.
 */
#include "cli/connect_command.h"

#include <QCommandLineParser>
#include <QDir>
#include <QLockFile>

#include "cli/headless_session.h"
#include "connection/connection_provider.h"
#include "connection/net_adapters.h"
#include "core/preferences.h"
#include "keys/vpn_key_import.h"
#include "keys/vpn_keys_provider.h"
#include "platform/dll.h"
#include "platform/signal_wait.h"
#include "platform/standard_input_lines.h"
#include "platform/termination_signals.h"

namespace ConnectCommand {
namespace {

const QString programName = QStringLiteral("talvovpn-cli");

// An empty mode means that --mode was not given; the run then uses the mode the controller already
// has.
struct Arguments {
    QString id;
    std::optional<ConnectMode> mode;
};

// The checks only fill in the error text, and the result is chosen at the end. A later good value
// does not clear an earlier error: "--mode x --mode vpn" still fails, while "--mode vpn --mode
// proxy" gives proxy.
Result<Arguments> parseArguments(const QStringList& args) {
    Arguments parsed;
    QString error;
    const auto modeFrom = [&parsed, &error](const QString& value) {
        if (value == toName(ConnectMode::vpn)) {
            parsed.mode = ConnectMode::vpn;
        } else if (value == toName(ConnectMode::proxy)) {
            parsed.mode = ConnectMode::proxy;
        } else {
            error = QStringLiteral("--mode takes vpn or proxy");
        }
    };
    QCommandLineParser parser;
    const QCommandLineOption mode(QStringLiteral("mode"), QString(), QStringLiteral("vpn|proxy"));
    parser.addOption(mode);
    const CliArguments::Fit fit = CliArguments::read(parser, args);
    const QStringList ids = parser.positionalArguments();
    if (fit == CliArguments::Fit::valueMissing) {
        error = QStringLiteral("--mode needs vpn or proxy");
    } else if (fit != CliArguments::Fit::fits || ids.size() > 1) {
        error = QStringLiteral("connect takes one ID and an optional --mode vpn|proxy");
    } else {
        // Each one given is checked; the last one holds.
        for (const QString& value : parser.values(mode)) {
            modeFrom(value);
        }
        // value(0) gives an empty string for an empty list, so a missing ID and an empty one both
        // end in the check below.
        parsed.id = ids.value(0);
    }
    if (error.isEmpty() && parsed.id.isEmpty()) {
        error = QStringLiteral("connect needs the ID of a stored key (see keys list)");
    }
    return error.isEmpty() ? Result<Arguments>(std::move(parsed)) : failure(error);
}

// The id is taken by value because the coroutine may suspend while the provider loads; the copy in
// its frame stays valid until the lookup, which has to come after the load.
QCoro::Task<VpnKeyPtr> storedKey(QString id, CliContext* context) {
    VpnKeysProvider provider(context->preferences,
                             VpnKeyImport(VpnKeyImport::configFrom(context->settings)));
    co_await untilLoaded(&provider);
    co_return provider.keyWithId(id);
}

// Fails with the reason when the lock is not ours. A lock left by a process that has ended is
// taken over (QLockFile checks the process id written in it).
Result<void> takeLock(QLockFile& lock) {
    // Zero turns off expiry by age. With QLockFile's default of 30 seconds, a second run could
    // take the lock from a connection that has merely been up longer than that.
    lock.setStaleLockTime(0);
    if (lock.tryLock(0)) {
        return {};
    }
    if (lock.error() == QLockFile::LockFailedError) {
        qint64 pid = 0;
        QString host;
        QString application;
        lock.getLockInfo(&pid, &host, &application);
        return failure(
            QStringLiteral("another connect is already running (process %1); stop it before "
                           "connecting again")
                .arg(pid));
    }
    return failure(QStringLiteral("cannot create %1 in the working directory %2: "
                                  "the folder lib_win is missing or not writable")
                       .arg(lockFilePath, QDir::currentPath()));
}

// Gives the controller the mode for this run while the stored mode stays what it was.
void useModeForThisRun(ConnectionProvider& provider, Preferences& preferences, ConnectMode mode,
                       CliContext* context) {
    if (mode == provider.connectMode()) {
        return;
    }
    // Read before the change, which overwrites it. No value means that the setting was absent, and
    // it is then removed again rather than left behind as if it had been chosen.
    const std::optional<QString> stored = preferences.value(Preferences::keyConnectingMode);
    // The controller has no way to take a mode without storing it: take it, then put the
    // stored text back.
    provider.changeConnectMode(mode);
    const bool restored = stored ? preferences.setValue(Preferences::keyConnectingMode, *stored)
                                 : preferences.remove(Preferences::keyConnectingMode);
    if (!restored) {
        context->err << programName
                     << ": warning: the stored connect mode could not be put back to what it was"
                     << Qt::endl;
    }
}

QCoro::Task<int> connectKey(QStringList args, CliContext* context) {
    const Result<Arguments> arguments = parseArguments(args);
    if (!arguments) {
        co_return fail(context, CliExit::badArguments, arguments.error().text);
    }
    const Arguments& parsed = arguments.value();
    const VpnKeyPtr key = co_await storedKey(parsed.id, context);
    if (!key) {
        co_return fail(
            context, CliExit::badArguments,
            QStringLiteral("no stored key has the id %1 (see keys list)").arg(parsed.id));
    }
    // Declared before the controller and the objects it uses, so it is destroyed after them:
    // another run cannot get the lock while this one is still being torn down.
    QLockFile lock(QDir::current().filePath(lockFilePath));
    if (const Result<void> locked = takeLock(lock); !locked) {
        co_return fail(context, CliExit::failed, locked.error().text);
    }

    Dll dll;
    NetAdapters netAdapters;
    ConnectionProvider provider(context->preferences, dll, netAdapters, context->settings);
    if (parsed.mode) {
        useModeForThisRun(provider, context->preferences, *parsed.mode, context);
    }
    HeadlessSession session(provider, key, context->out);
    // Installed before the connect starts, so that a stop request during it is not lost.
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &session,
                     &HeadlessSession::stop);
    // The end of standard input stops nothing: a service may run with it closed.
    StandardInputLines input;
    QObject::connect(&input, &StandardInputLines::lineReceived, &session,
                     &HeadlessSession::handleCommand);
    input.start();

    session.start();
    int code = 0;
    // Connecting after start() loses nothing, since finished is delivered through the event loop.
    // This slot is connected before the wait below, so code is set by the time the coroutine
    // resumes.
    QObject::connect(&session, &HeadlessSession::finished, &session,
                     [&code](int exitCode) { code = exitCode; });
    co_await SignalWait(&session, &session, &HeadlessSession::finished);
    provider.dispose();
    co_return code;
}

}  // namespace

// main finds the entry by its name and passes connectKey the words after that name.
QList<CliCommand> commands() {
    return {
        CliCommand{QStringLiteral("connect"),
                   {QStringLiteral("connect ID [--mode vpn|proxy]   connect the key until quit or "
                                   "SIGTERM; JSON events on stdout; stdin: pin TAG, auto, sort "
                                   "byPing|byAlphabet, quit")},
                   connectKey},
    };
}

}  // namespace ConnectCommand
