#include <QCoreApplication>
#include <QFile>
#include <QTextStream>
#include <QTimer>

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
    const QStringList args = QCoreApplication::arguments().mid(1);
    const QList<CliCommand> commands = allCommands();

    if (args.isEmpty()) {
        err << "talvovpn-cli: a command is needed (see --help)" << Qt::endl;
        return CliExit::badArguments;
    }
    if (args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h")) {
        printUsage(out, commands);
        return CliExit::ok;
    }
    if (args[0] == QLatin1String("--version")) {
        out << AppInfo::version << Qt::endl;
        return CliExit::ok;
    }
    const auto command = std::find_if(commands.begin(), commands.end(),
                                      [&](const CliCommand& c) { return c.name == args[0]; });
    if (command == commands.end()) {
        err << "talvovpn-cli: unknown command \"" << args[0] << "\" (see --help)" << Qt::endl;
        return CliExit::badArguments;
    }

    // Every command may reach the store, which without a home would land under /.local.
    if (const Result<void> home = UserHome::check(); !home) {
        err << "talvovpn-cli: " << home.error().text << Qt::endl;
        return CliExit::failed;
    }
    Result<DeploymentSettings> loaded = DeploymentSettings::load(DeploymentSettings::defaultPath());
    if (!loaded && loaded.error().kind == ErrorKind::refused) {
        err << "talvovpn-cli: " << loaded.error().text << Qt::endl;
        return CliExit::failed;
    }
    DeploymentSettings settings = std::move(loaded).value_or(DeploymentSettings{});
    Preferences preferences;
    CliContext context{out, err, readStandardInput, std::move(settings), preferences};
    // Commands wait for the network without blocking: they run inside the event loop, which
    // ends with their exit code.
    QTimer::singleShot(0, &app, [&] { runCommand(*command, args.mid(1), &context); });
    return app.exec();
}
