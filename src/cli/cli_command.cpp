#include "cli/cli_command.h"

#include <QCommandLineParser>
#include <exception>

#include "keys/vpn_keys_provider.h"
#include "platform/signal_wait.h"

int fail(CliContext* context, int code, const QString& message) {
    context->err << "talvovpn-cli: " << message << Qt::endl;
    return code;
}

QString oneLine(QString text) {
    for (QChar& c : text) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            c = QLatin1Char(' ');
        }
    }
    return text;
}

QCoro::Task<void> untilLoaded(VpnKeysProvider* provider) {
    while (!provider->isLoaded()) {
        co_await SignalWait(provider, provider, &VpnKeysProvider::changed);
    }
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
    co_return fail(context, CliExit::failed,
                   command.name + QStringLiteral(" stopped by an internal error: ") + problem);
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
