#include "cli/search_commands.h"

#include <QCommandLineParser>
#include <nlohmann/json.hpp>

#include "keys/location_search.h"
#include "keys/vpn_key_new.h"
#include "platform/bounded_read.h"

namespace SearchCommands {
namespace {

QCoro::Task<int> search(QStringList args, CliContext* context) {
    QCommandLineParser parser;
    const QCommandLineOption keyOption(QStringLiteral("key"), QString(), QStringLiteral("FILE"));
    parser.addOption(keyOption);
    const CliArguments::Fit fit = CliArguments::read(parser, args);
    const QStringList texts = parser.positionalArguments();
    if (fit != CliArguments::Fit::fits || !parser.isSet(keyOption) || texts.size() != 1) {
        co_return fail(context, CliExit::badArguments,
                       QStringLiteral("search needs --key FILE and one search text"));
    }
    const QString path = parser.value(keyOption);
    // A FIFO would be waited on and /dev/zero read until memory runs out.
    const Result<QByteArray> file = BoundedRead::regularFile(path, CliLimits::keyFile);
    if (!file) {
        co_return fail(
            context, CliExit::failed,
            QStringLiteral("cannot read %1: %2")
                .arg(path, file.error().kind == ErrorKind::missing ? QStringLiteral("no such file")
                                                                   : file.error().text));
    }
    const QByteArray& bytes = file.value();
    const auto json = nlohmann::ordered_json::parse(
        bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    const VpnKeyPtr key = json.is_object() ? VpnKeyNew::fromJson(json) : nullptr;
    if (!key) {
        co_return fail(context, CliExit::failed,
                       path + QStringLiteral(" does not hold one key as stored JSON"));
    }
    QStringList titles;
    for (const VlessStaticPtr& server : key->vlessStatics) {
        titles.append(server->title);
    }
    LocationSearch locationSearch(titles);
    for (const LocationSearch::Hit& hit : locationSearch.search(texts.first())) {
        context->out << hit.score << '\t' << oneLine(titles[hit.index]) << '\n';
    }
    context->out.flush();
    co_return CliExit::ok;
}

}  // namespace

QList<CliCommand> commands() {
    return {
        CliCommand{QStringLiteral("search"),
                   {QStringLiteral("search --key FILE TEXT         FILE's servers (one key as "
                                   "stored JSON) as the location search orders them for TEXT: "
                                   "SCORE<TAB>TITLE")},
                   search},
    };
}

}  // namespace SearchCommands
