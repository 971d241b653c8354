/*
 * Turns command-line words into one configuration document, written to standard output, while a
 * problem goes to standard error and shows in the exit code. runConfigCommand does the work
 * synchronously: it settles which command was asked for, checks the arguments, has GetConfig build
 * the document and prints it. The dispatcher reaches it through ConfigCommands::commands(), whose
 * entries put the command's name back in front of the words. Output goes to the process's own
 * stdout and stderr, not to the streams in CliContext.
 */
#include "cli/config_commands.h"

#include <QCommandLineParser>
#include <QFile>
#include <QTextStream>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>

#include "connection/get_config.h"
#include "core/deployment_settings.h"
#include "keys/vpn_key_new.h"
#include "platform/bounded_read.h"

namespace {

const QString xrayCommand = QStringLiteral("xray-config");
const QString singBoxCommand = QStringLiteral("singbox-config");

// Gives the value of CliExit::badArguments, so a caller can return the result directly.
int usage(const QString& problem) {
    QTextStream err(stderr);
    err << problem << Qt::endl
        << "usage: talvovpn-cli xray-config --key FILE --inbound N --api N [--proxy]" << Qt::endl
        << "       talvovpn-cli singbox-config --inbound N --controller N" << Qt::endl;
    return 2;
}

// An overload of the three-argument fail() in cli_command.h, for code that has no CliContext; 1 is
// the value of CliExit::failed.
int fail(const QString& text) {
    QTextStream(stderr) << text << Qt::endl;
    return 1;
}

// An option that was not given reads as an empty string, which toInt refuses, so missing and
// malformed values both end as none. Base 10 is fixed: "0x50" is refused, as are "0" and "65536".
std::optional<int> portOption(const QCommandLineParser& parser, const QString& name) {
    bool ok = false;
    const int port = parser.value(name).toInt(&ok, 10);
    if (!ok || port < 1 || port > 65535) {
        return std::nullopt;
    }
    return port;
}

// The bytes go out by their length, with no QTextStream conversion and no line break added.
void print(const QByteArray& document) {
    std::fwrite(document.constData(), 1, static_cast<size_t>(document.size()), stdout);
    std::fflush(stdout);
}

}  // namespace

bool isConfigCommand(const QString& command) {
    return command == xrayCommand || command == singBoxCommand;
}

int runConfigCommand(const QStringList& args, const DeploymentSettings& settings) {
    // The emptiness test must come first, since first() needs a non-empty list. Past this check, a
    // command that is not xray-config can only be singbox-config.
    if (args.isEmpty() || !isConfigCommand(args.first())) {
        return usage(QStringLiteral("unknown command"));
    }
    const bool xray = args.first() == xrayCommand;
    QCommandLineParser parser;
    const QCommandLineOption key(QStringLiteral("key"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption inbound(QStringLiteral("inbound"), QString(), QStringLiteral("N"));
    const QCommandLineOption api(QStringLiteral("api"), QString(), QStringLiteral("N"));
    const QCommandLineOption proxy(QStringLiteral("proxy"));
    const QCommandLineOption controller(QStringLiteral("controller"), QString(),
                                        QStringLiteral("N"));
    // Each command gets only its own options, so "singbox-config --key FILE" fails as an unknown
    // option with exit code 2.
    if (xray) {
        parser.addOptions({key, inbound, api, proxy});
    } else {
        parser.addOptions({inbound, controller});
    }
    if (CliArguments::read(parser, args.mid(1)) != CliArguments::Fit::fits) {
        return usage(parser.errorText());
    }
    if (!parser.positionalArguments().isEmpty()) {
        return usage(QStringLiteral("unexpected argument: ") +
                     parser.positionalArguments().first());
    }
    const auto inboundPort = portOption(parser, QStringLiteral("inbound"));
    if (!inboundPort) {
        return usage(QStringLiteral("--inbound needs a port number"));
    }

    if (!xray) {
        const auto controllerPort = portOption(parser, QStringLiteral("controller"));
        if (!controllerPort) {
            return usage(QStringLiteral("--controller needs a port number"));
        }
        print(GetConfig::singBoxTun(*inboundPort, *controllerPort));
        return 0;
    }

    // The argument checks all come before the file is read, so wrong usage gives 2 even if the key
    // file is missing as well.
    const auto apiPort = portOption(parser, QStringLiteral("api"));
    if (!apiPort) {
        return usage(QStringLiteral("--api needs a port number"));
    }
    if (!parser.isSet(key)) {
        return usage(QStringLiteral("--key needs a file"));
    }
    const Result<QByteArray> file = BoundedRead::regularFile(parser.value(key), CliLimits::keyFile);
    if (!file) {
        return fail(QStringLiteral("cannot read the key file: ") +
                    (file.error().kind == ErrorKind::missing ? QStringLiteral("no such file")
                                                             : file.error().text));
    }
    const QByteArray& text = file.value();
    // With exceptions turned off, malformed text gives a discarded value instead of throwing, and
    // that value goes on to fromJson like any other.
    const auto json = nlohmann::ordered_json::parse(text.constData(),
                                                    text.constData() + text.size(), nullptr, false);
    const auto parsed = VpnKeyNew::fromJson(json);
    if (!parsed) {
        return fail(QStringLiteral("the key file does not hold a key in the stored form"));
    }
    const auto document = GetConfig::xrayVless(*parsed, *inboundPort, *apiPort, parser.isSet(proxy),
                                               settings.connectivityCheckUrl);
    if (!document) {
        return fail(QStringLiteral("Xray configuration generation failed: ") +
                    document.error().text);
    }
    print(document.value());
    return 0;
}

namespace ConfigCommands {
namespace {

// The documents are made synchronously; the wrapper only fits them into the dispatcher.
QCoro::Task<int> runNamed(QString name, QStringList args, const DeploymentSettings& settings) {
    // The dispatcher passes only the words after the name, but runConfigCommand expects the name
    // first: "--inbound 1080" becomes "singbox-config --inbound 1080".
    args.prepend(name);
    co_return runConfigCommand(args, settings);
}

// The lambda copies `name` because the parameter is a reference that ends with this call. It is no
// coroutine itself: runNamed takes the name and words by value into its own frame, while
// `settings` stays a reference into the context.
CliCommand command(const QString& name, const QString& usage) {
    return CliCommand{name, {usage}, [name](QStringList args, CliContext* context) {
                          return runNamed(name, std::move(args), context->settings);
                      }};
}

}  // namespace

// These usage lines are separate from the text in usage(), so a changed option has to be edited in
// both.
QList<CliCommand> commands() {
    return {command(xrayCommand,
                    QStringLiteral("xray-config --key FILE --inbound N --api N [--proxy]  print "
                                   "the Xray configuration a connect writes")),
            command(singBoxCommand,
                    QStringLiteral("singbox-config --inbound N --controller N  print the sing-box "
                                   "configuration a connect writes"))};
}

}  // namespace ConfigCommands
