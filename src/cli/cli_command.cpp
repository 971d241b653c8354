#include "cli/cli_command.h"

#include <QCommandLineParser>
#include <exception>

int fail(CliContext* context, int code, const QString& message) {
    context->err << "talvovpn-cli: " << message << Qt::endl;
    return code;
}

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

namespace CliArguments {

Fit read(QCommandLineParser& parser, const QStringList& words) {
    // The parser takes the first word for the program's name.
    if (parser.parse(QStringList{QStringLiteral("talvovpn-cli")} + words)) {
        return Fit::fits;
    }
    // Known options only, so a value was wrong: missing after the last word (an option takes
    // any next word for its value), or given with "=" to an option that takes none.
    const bool valueMissing = parser.unknownOptionNames().isEmpty() && !words.isEmpty() &&
                              !words.last().contains(QLatin1Char('='));
    return valueMissing ? Fit::valueMissing : Fit::wrong;
}

std::optional<QStringList> positional(const QStringList& words) {
    QCommandLineParser parser;
    if (read(parser, words) != Fit::fits) {
        return std::nullopt;
    }
    return parser.positionalArguments();
}

}  // namespace CliArguments
