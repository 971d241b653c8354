/*
 * Awaits one command inside a try block, so that whatever it throws, even after suspending, still
 * ends as an exit code.
 */
#include "cli/cli_command.h"

#include <exception>

// Taken by value: the coroutine's frame must own the command while its task is suspended.
QCoro::Task<int> runGuarded(CliCommand command, QStringList args, CliContext* context) {
    QString problem;
    try {
        co_return co_await command.run(std::move(args), context);
    } catch (const std::exception& e) {
        problem = QString::fromLocal8Bit(e.what());
    } catch (...) {
        problem = QStringLiteral("unknown error");
    }
    context->err << "talvovpn-cli: " << command.name << " stopped by an internal error: " << problem
                 << Qt::endl;
    co_return CliExit::failed;
}
