#include "cli/key_commands.h"

#include <QPointer>
#include <nlohmann/json.hpp>

#include <qcoro/qcorosignal.h>

#include "backend/allowed_domains.h"
#include "backend/api.h"
#include "core/preferences.h"
#include "keys/vpn_key_import.h"
#include "keys/vpn_keys_provider.h"

namespace KeyCommands {
namespace {

const QString programName = QStringLiteral("talvovpn-cli");

int fail(CliContext* context, int code, const QString& message) {
    context->err << programName << ": " << message << Qt::endl;
    return code;
}

// "-" stands for standard input, taken exactly as given.
QString textArgument(const QString& argument, CliContext* context) {
    if (argument == QLatin1String("-")) {
        return QString::fromUtf8(context->readStandardInput());
    }
    return argument;
}

QCoro::Task<VpnKeyPtr> extractKey(QString text, CliContext* context) {
    // The window program keeps the domain list fresh from its start; a single command fetches
    // it once, so that another service's subscription link is fetched from its own host.
    if (text.startsWith(QLatin1String("https://")) && !context->settings.baseUrls.isEmpty()) {
        co_await AllowedDomains::refresh(Api::configFrom(context->settings));
    }
    const VpnKeyImport import(VpnKeyImport::configFrom(context->settings));
    co_return co_await import.extractFrom(text);
}

QCoro::Task<void> untilLoaded(VpnKeysProvider* provider) {
    while (!provider->isLoaded()) {
        co_await qCoro(provider, &VpnKeysProvider::changed);
    }
}

// Titles are the user's own text: keep each key on one line of the listing.
QString oneLine(QString text) {
    for (QChar& c : text) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            c = QLatin1Char(' ');
        }
    }
    return text;
}

QCoro::Task<int> parse(QStringList args, CliContext* context) {
    if (args.size() != 1) {
        co_return fail(context, CliExit::badArguments,
                       QStringLiteral("parse takes one TEXT (or - for standard input)"));
    }
    const VpnKeyPtr key = co_await extractKey(textArgument(args[0], context), context);
    if (!key) {
        co_return fail(context, CliExit::failed, QStringLiteral("the text gives no key"));
    }
    context->out << QString::fromStdString(key->toJson().dump(2)) << Qt::endl;
    co_return CliExit::ok;
}

QCoro::Task<int> keysList(VpnKeysProvider* provider, CliContext* context) {
    for (const auto& key : provider->vpnKeys()) {
        context->out << key->id << '\t' << oneLine(key->title) << '\t' << key->vlessStatics.size()
                     << '\t' << key->subscriptionLink.value_or(QStringLiteral("-")) << '\n';
    }
    context->out.flush();
    co_return CliExit::ok;
}

QCoro::Task<int> keysAdd(QStringList args, VpnKeysProvider* provider, CliContext* context) {
    std::optional<QString> text;
    QString title = defaultTitle;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--title")) {
            if (i + 1 >= args.size()) {
                co_return fail(context, CliExit::badArguments,
                               QStringLiteral("--title needs a value"));
            }
            title = args[++i];
        } else if (args[i].startsWith(QLatin1String("--title="))) {
            title = args[i].mid(8);
        } else if (!text) {
            text = args[i];
        } else {
            co_return fail(context, CliExit::badArguments,
                           QStringLiteral("keys add takes one TEXT and an optional --title"));
        }
    }
    if (!text) {
        co_return fail(context, CliExit::badArguments, QStringLiteral("keys add needs a TEXT"));
    }
    const QPointer<VpnKeysProvider> guard(provider);
    const VpnKeyPtr key = co_await extractKey(textArgument(*text, context), context);
    if (!key) {
        co_return fail(context, CliExit::failed,
                       QStringLiteral("the text gives no key; nothing was added"));
    }
    if (!guard) {
        co_return CliExit::failed;
    }
    key->title = title;
    if (!provider->addKey(key)) {
        co_return fail(context, CliExit::failed,
                       QStringLiteral("the preferences file could not be written"));
    }
    context->out << key->id << Qt::endl;
    co_return CliExit::ok;
}

QCoro::Task<int> keysRemove(QStringList args, VpnKeysProvider* provider, CliContext* context) {
    if (args.size() != 1) {
        co_return fail(context, CliExit::badArguments, QStringLiteral("keys remove takes one ID"));
    }
    for (const auto& key : provider->vpnKeys()) {
        if (key->id == args[0]) {
            if (!provider->deleteKey(*key)) {
                co_return fail(context, CliExit::failed,
                               QStringLiteral("the preferences file could not be written"));
            }
            co_return CliExit::ok;
        }
    }
    co_return fail(context, CliExit::failed, QStringLiteral("no key has the id ") + args[0]);
}

QCoro::Task<int> keys(QStringList args, CliContext* context) {
    const QString sub = args.value(0);
    const QStringList rest = args.mid(1);
    const bool noArguments = sub == QLatin1String("list") || sub == QLatin1String("export");
    if (noArguments && !rest.isEmpty()) {
        co_return fail(context, CliExit::badArguments,
                       QStringLiteral("keys %1 takes no arguments").arg(sub));
    }
    if (!noArguments && sub != QLatin1String("add") && sub != QLatin1String("remove")) {
        co_return fail(context, CliExit::badArguments,
                       QStringLiteral("keys needs one of list, add, remove, export"));
    }

    VpnKeysProvider provider(context->preferences,
                             VpnKeyImport(VpnKeyImport::configFrom(context->settings)));
    co_await untilLoaded(&provider);
    if (sub == QLatin1String("list")) {
        co_return co_await keysList(&provider, context);
    }
    if (sub == QLatin1String("export")) {
        context->out << provider.storedText() << Qt::endl;
        co_return CliExit::ok;
    }
    if (sub == QLatin1String("add")) {
        co_return co_await keysAdd(rest, &provider, context);
    }
    co_return co_await keysRemove(rest, &provider, context);
}

}  // namespace

QList<CliCommand> commands() {
    return {
        CliCommand{QStringLiteral("parse"),
                   {QStringLiteral(
                       "parse TEXT|-                    print the key TEXT gives, as stored JSON")},
                   parse},
        CliCommand{
            QStringLiteral("keys"),
            {QStringLiteral("keys list                       one line per key: id, title, servers, "
                            "subscription link or -"),
             QStringLiteral("keys add TEXT|- [--title T]     add the key TEXT gives (title \"") +
                 defaultTitle + QStringLiteral("\")"),
             QStringLiteral("keys remove ID                  remove the key with that id"),
             QStringLiteral("keys export                     print the stored JSON array of keys")},
            keys},
    };
}

}  // namespace KeyCommands
