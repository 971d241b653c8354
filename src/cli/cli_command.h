#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/deployment_settings.h"

class Preferences;
class VpnKeysProvider;
class QCommandLineParser;

// What every command of talvovpn-cli works with: where to write, how to read standard input,
// the deployment settings and the same preferences store as the window program.
struct CliContext {
    QTextStream& out;
    QTextStream& err;
    // None when standard input is larger than CliLimits::standardInput.
    std::function<std::optional<QByteArray>()> readStandardInput;
    DeploymentSettings settings;
    Preferences& preferences;
};

// One command group ("parse", "keys"): its first word, its lines for --help, and what it
// does with the words after the first. It gives the exit code: 0 done, 1 the command failed,
// 2 the arguments were wrong; on failure it has written one line to `err`.
struct CliCommand {
    QString name;
    QStringList usage;
    std::function<QCoro::Task<int>(QStringList args, CliContext* context)> run;
};

// Writes "talvovpn-cli: MESSAGE", a command's one line on failure, to `err` and gives `code`.
int fail(CliContext* context, int code, const QString& message);

// `text` (a title, the user's own text) with its tabs and line breaks made spaces, so that it
// keeps to one line of a listing.
QString oneLine(QString text);

// Until `provider` has read the stored list.
QCoro::Task<void> untilLoaded(VpnKeysProvider* provider);

// Runs the command to its exit code. An exception that escapes it (std::bad_alloc under a
// memory limit, say) would otherwise be kept inside the unawaited coroutine and leave the
// tool waiting forever: it becomes one line on `err` and exit code 1.
QCoro::Task<int> runGuarded(CliCommand command, QStringList args, CliContext* context);

// Every command reads the words after its name with QCommandLineParser, through these: "--"
// ends the options, "-" stays a word (standard input, where a command takes it so), and an
// option's value may begin with "-". Qt's own texts are not shown: a command says what is wrong
// in its own one line, with CliExit::badArguments.
namespace CliArguments {

enum class Fit {
    fits,
    valueMissing,  // the last word is an option that needs a value after it
    wrong,         // an option the command does not have, or a value after one that takes none
};

// Reads `words` with `parser`, whose options are added. parse(), not process(): process() ends
// the program with Qt's texts.
Fit read(QCommandLineParser& parser, const QStringList& words);

// The words of a command that has no options; none when they hold one.
std::optional<QStringList> positional(const QStringList& words);

}  // namespace CliArguments

// The most the tool reads of each kind of input; more is refused with exit code 1. A key of
// 10,000 servers as a base64 block is about 3.2 MiB.
namespace CliLimits {
inline constexpr qint64 standardInput = 16 * 1024 * 1024;
inline constexpr qint64 keyFile = 16 * 1024 * 1024;
}  // namespace CliLimits

namespace CliExit {
inline constexpr int ok = 0;
inline constexpr int failed = 1;
inline constexpr int badArguments = 2;
}  // namespace CliExit
