#include "cli/key_commands.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>

#include "backend/allowed_domains.h"
#include "backend/api.h"
#include "core/preferences.h"
#include "keys/vpn_key_import.h"
#include "keys/vpn_keys_provider.h"
#include "platform/bounded_read.h"
#include "platform/pause.h"
#include "platform/result.h"

namespace KeyCommands {
namespace {

// "-" stands for standard input, taken exactly as given. None when the input is too large.
std::optional<QString> textArgument(const QString& argument, CliContext* context) {
    if (argument == QLatin1String("-")) {
        const std::optional<QByteArray> input = context->readStandardInput();
        if (!input) {
            return std::nullopt;
        }
        return QString::fromUtf8(*input);
    }
    return argument;
}

QString inputTooLarge() {
    return QStringLiteral("standard input is larger than ") +
           BoundedRead::sizeText(CliLimits::standardInput);
}

// The locks a key change holds from before it reads the store until its write is done.
struct ChangeLocks {
    std::unique_ptr<QLockFile> change;
    std::unique_ptr<QLockFile> window;
};

// How long a key change waits for another one to finish.
constexpr auto changeLockWait = std::chrono::seconds(30);
constexpr auto changeLockRetry = std::chrono::milliseconds(20);

// Takes the store's change lock (waiting, without blocking the loop, while another change
// runs) and the window program's lock, which the running window program holds: its own list
// would be written over our change. Gives the locks, or fails with the line to print.
[[nodiscard]] QCoro::Task<Result<ChangeLocks>> takeChangeLocks(QString changeLockPath,
                                                               QString windowLockPath) {
    QDir().mkpath(QFileInfo(changeLockPath).absolutePath());
    ChangeLocks locks;
    locks.change = std::make_unique<QLockFile>(changeLockPath);
    // A change takes well under a second: a lock older than a minute was left by a crash
    // (QLockFile also takes over the lock of a process that has ended).
    locks.change->setStaleLockTime(60000);
    const auto deadline = std::chrono::steady_clock::now() + changeLockWait;
    while (!locks.change->tryLock(0)) {
        if (locks.change->error() != QLockFile::LockFailedError) {
            co_return failure(QStringLiteral("cannot create the lock file %1").arg(changeLockPath));
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            co_return failure(
                QStringLiteral("another key change is still running; nothing was changed"));
        }
        co_await Pause(QCoreApplication::instance(), changeLockRetry);
    }
    locks.window = std::make_unique<QLockFile>(windowLockPath);
    locks.window->setStaleLockTime(0);
    if (!locks.window->tryLock(0)) {
        co_return failure(QStringLiteral(
            "the window program is running: change keys there, or quit it and try again; "
            "nothing was changed"));
    }
    co_return Result<ChangeLocks>(std::move(locks));
}

QCoro::Task<std::shared_ptr<VpnKeyNew>> extractKey(QString text, CliContext* context) {
    // The window program keeps the domain list fresh from its start; a single command fetches
    // it once, so that another service's subscription link is fetched from its own host.
    if (text.startsWith(QLatin1String("https://")) && !context->settings.baseUrls.isEmpty()) {
        co_await AllowedDomains::refresh(Api::configFrom(context->settings));
    }
    const VpnKeyImport import(VpnKeyImport::configFrom(context->settings));
    co_return co_await import.extractFrom(text);
}

QCoro::Task<int> parse(QStringList args, CliContext* context) {
    const std::optional<QStringList> words = CliArguments::positional(args);
    if (!words || words->size() != 1) {
        co_return fail(context, CliExit::badArguments,
                       QStringLiteral("parse takes one TEXT (or - for standard input)"));
    }
    const std::optional<QString> text = textArgument(words->first(), context);
    if (!text) {
        co_return fail(context, CliExit::failed, inputTooLarge());
    }
    const VpnKeyPtr key = co_await extractKey(*text, context);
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

struct AddArguments {
    QString text;
    QString title;
};

[[nodiscard]] Result<AddArguments> parseAddArguments(const QStringList& args) {
    QCommandLineParser parser;
    QCommandLineOption title(QStringLiteral("title"), QString(), QStringLiteral("T"));
    title.setDefaultValue(defaultTitle);
    parser.addOption(title);
    const CliArguments::Fit fit = CliArguments::read(parser, args);
    const QStringList texts = parser.positionalArguments();
    if (fit == CliArguments::Fit::valueMissing) {
        return failure(QStringLiteral("--title needs a value"));
    }
    if (fit != CliArguments::Fit::fits || texts.size() > 1) {
        return failure(QStringLiteral("keys add takes one TEXT and an optional --title"));
    }
    if (texts.isEmpty()) {
        return failure(QStringLiteral("keys add needs a TEXT"));
    }
    return AddArguments{texts.first(), parser.value(title)};
}

QCoro::Task<int> keysRemove(QString id, VpnKeysProvider* provider, CliContext* context) {
    const VpnKeyPtr key = provider->keyWithId(id);
    if (!key) {
        co_return fail(context, CliExit::failed, QStringLiteral("no key has the id ") + id);
    }
    if (!provider->deleteKey(*key)) {
        co_return fail(context, CliExit::failed,
                       QStringLiteral("the preferences file could not be written"));
    }
    co_return CliExit::ok;
}

QCoro::Task<int> keys(QStringList args, CliContext* context) {
    const QString sub = args.value(0);
    const QStringList rest = args.mid(1);
    const bool noArguments = sub == QLatin1String("list") || sub == QLatin1String("export");
    // What list, export and remove are given ("add" reads its own, with --title).
    const std::optional<QStringList> words = CliArguments::positional(rest);
    if (noArguments && (!words || !words->isEmpty())) {
        co_return fail(context, CliExit::badArguments,
                       QStringLiteral("keys %1 takes no arguments").arg(sub));
    }
    if (!noArguments && sub != QLatin1String("add") && sub != QLatin1String("remove")) {
        co_return fail(context, CliExit::badArguments,
                       QStringLiteral("keys needs one of list, add, remove, export"));
    }
    if (sub == QLatin1String("remove") && (!words || words->size() != 1)) {
        co_return fail(context, CliExit::badArguments, QStringLiteral("keys remove takes one ID"));
    }

    // A new key is made before the store is locked: a subscription fetch may take a while.
    std::shared_ptr<VpnKeyNew> added;
    if (sub == QLatin1String("add")) {
        const Result<AddArguments> parsed = parseAddArguments(rest);
        if (!parsed) {
            co_return fail(context, CliExit::badArguments, parsed.error().text);
        }
        const AddArguments& add = parsed.value();
        const std::optional<QString> text = textArgument(add.text, context);
        if (!text) {
            co_return fail(context, CliExit::failed, inputTooLarge());
        }
        added = co_await extractKey(*text, context);
        if (!added) {
            co_return fail(context, CliExit::failed,
                           QStringLiteral("the text gives no key; nothing was added"));
        }
        added->title = add.title;
    }

    // Changes read the store afresh under its lock, so that a change made meanwhile by
    // another run is kept, not written over.
    const bool changes = !noArguments;
    Result<ChangeLocks> locks = ChangeLocks{};
    if (changes) {
        locks = co_await takeChangeLocks(context->preferences.changeLockPath(),
                                         context->preferences.windowLockPath());
        if (!locks) {
            co_return fail(context, CliExit::failed, locks.error().text);
        }
    }
    Preferences store(context->preferences.filePath());
    if (const Result<void> opened = store.open(); !opened) {
        co_return fail(context, CliExit::failed, opened.error().text);
    }
    VpnKeysProvider provider(store, VpnKeyImport(VpnKeyImport::configFrom(context->settings)));
    co_await untilLoaded(&provider);
    if (sub == QLatin1String("list")) {
        co_return co_await keysList(&provider, context);
    }
    if (sub == QLatin1String("export")) {
        context->out << provider.storedText() << Qt::endl;
        co_return CliExit::ok;
    }
    if (sub == QLatin1String("add")) {
        if (!provider.addKey(added)) {
            co_return fail(context, CliExit::failed,
                           QStringLiteral("the preferences file could not be written"));
        }
        context->out << added->id << Qt::endl;
        co_return CliExit::ok;
    }
    co_return co_await keysRemove(words->first(), &provider, context);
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
