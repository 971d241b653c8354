/*
 * Picks one command by name and runs it as a coroutine inside the Qt event loop, whose exit code
 * becomes the program's. Usage, version and unknown names are answered before the home directory
 * and the deployment settings are looked at, so those answers depend on neither. The streams and
 * preferences are locals of main, and the command reaches them through one context that lives
 * until the loop ends.
 */
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include "cli/cli_command.h"
#include "cli/config_commands.h"
#include "cli/connect_command.h"
#include "cli/key_commands.h"
#include "cli/search_commands.h"
#include "core/app_info.h"
#include "core/preferences.h"
#include "core/user_home.h"
#include "platform/bounded_read.h"
#include "platform/console.h"

namespace {

// Every command group of the tool; a new group adds its list here.
QList<CliCommand> allCommands() {
    QList<CliCommand> commands;
    commands += KeyCommands::commands();
    commands += ConfigCommands::commands();
    commands += ConnectCommand::commands();
    commands += SearchCommands::commands();
    return commands;
}

void printUsage(QTextStream& stream, const QList<CliCommand>& commands) {
    stream << "usage: talvovpn-cli COMMAND [ARGUMENTS]\n";
    for (const CliCommand& command : commands) {
        for (const QString& line : command.usage) {
            stream << "  talvovpn-cli " << line << '\n';
        }
    }
    stream << "  talvovpn-cli --help | --version\n";
    stream.flush();
}

// No value stands for input that could not be read within the limit, which the key commands report
// as too large. A standard input that cannot be opened counts as empty instead.
std::optional<QByteArray> readStandardInput() {
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly)) {
        return QByteArray();
    }
    Result<QByteArray> input = BoundedRead::device(in, CliLimits::standardInput);
    if (!input) {
        return std::nullopt;
    }
    return std::move(input).value();
}

// The command and its words are taken by value, so they live in the coroutine while it waits.
// exit() has no effect before the loop runs, which is why main queues this call instead of making
// it directly.
QCoro::Task<void> runCommand(CliCommand command, QStringList args, CliContext* context) {
    const int code = co_await runGuarded(std::move(command), std::move(args), context);
    QCoreApplication::exit(code);
}

}  // namespace

int main(int argc, char** argv) {
    Console::installMessageHandler();
    QCoreApplication app(argc, argv);
    AppInfo::applyApplicationIdentity();
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList words = QCoreApplication::arguments().mid(1);
    const QList<CliCommand> commands = allCommands();

    if (words.isEmpty()) {
        err << "talvovpn-cli: a command is needed (see --help)" << Qt::endl;
        return CliExit::badArguments;
    }
    // The tool's own options come before the command; from the command's name on, every word
    // is the command's.
    QCommandLineParser parser;
    // With "connect ID --mode vpn" all four words stay positional; otherwise this parser would
    // meet --mode, an option it does not know.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringLiteral("version"));
    parser.addOptions({help, version});
    const bool fits = CliArguments::read(parser, words) == CliArguments::Fit::fits;
    const QStringList args = parser.positionalArguments();
    if (fits && parser.isSet(help)) {
        printUsage(out, commands);
        return CliExit::ok;
    }
    if (fits && parser.isSet(version)) {
        out << AppInfo::version << Qt::endl;
        return CliExit::ok;
    }
    // When the tool's own options do not parse, the first word is the one reported as unknown:
    // "--foo keys" names --foo.
    const QString name = fits && !args.isEmpty() ? args.first() : words.first();
    const auto command = std::find_if(commands.begin(), commands.end(),
                                      [&](const CliCommand& c) { return c.name == name; });
    if (command == commands.end()) {
        err << "talvovpn-cli: unknown command \"" << name << "\" (see --help)" << Qt::endl;
        return CliExit::badArguments;
    }

    // Every command may reach the store, which without a home would land under /.local.
    if (const Result<void> home = UserHome::check(); !home) {
        err << "talvovpn-cli: " << home.error().text << Qt::endl;
        return CliExit::failed;
    }
    Result<DeploymentSettings> loaded = DeploymentSettings::load(DeploymentSettings::defaultPath());
    // Of the load failures, only a refused one stops the program; after any other the run goes on
    // with default settings.
    if (!loaded && loaded.error().kind == ErrorKind::refused) {
        err << "talvovpn-cli: " << loaded.error().text << Qt::endl;
        return CliExit::failed;
    }
    DeploymentSettings settings = std::move(loaded).value_or(DeploymentSettings{});
    Preferences preferences;
    CliContext context{out, err, readStandardInput, std::move(settings), preferences};
    // Commands wait for the network without blocking: they run inside the event loop, which
    // ends with their exit code.
    QMetaObject::invokeMethod(
        &app, [&] { runCommand(*command, args.mid(1), &context); }, Qt::QueuedConnection);
    return app.exec();
}
