// talvovpn-cli as a whole process beside a bare Qt program that reads the same bytes (and, for
// the import, does the floor work on them): start-up, reading and parsing, writing the answer.
// The time reported is the CPU time of the process (user and system), the wall time a counter.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/app_info.h"
#include "core/preferences.h"
#include "floor_ratio.h"
#include "keys/vpn_key_import.h"
#include "keys/vpn_keys_provider.h"
#include "link_block.h"
#include "process_run.h"

namespace {

constexpr int linkCount = 10000;
constexpr int keyCount = 200;
constexpr int serversPerKey = 50;

struct Fixture {
    QTemporaryDir dir;
    QString cli = QCoreApplication::applicationDirPath() + QStringLiteral("/talvovpn-cli");
    QString bare = QCoreApplication::applicationDirPath() + QStringLiteral("/bare_qt_read");
    QString plainBlock = dir.filePath(QStringLiteral("block.txt"));
    QString base64Block = dir.filePath(QStringLiteral("block.b64"));
    // The user folders of the runs: the store of keys lies where the command looks for it.
    QStringList environment{
        QStringLiteral("HOME=") + dir.path(),
        QStringLiteral("XDG_DATA_HOME=") + dir.filePath(QStringLiteral("data")),
        QStringLiteral("XDG_CONFIG_HOME=") + dir.filePath(QStringLiteral("config")),
        QStringLiteral("TALVOVPN_DEPLOYMENT=") +
            dir.filePath(QStringLiteral("no-deployment.json"))};
    QString storePath;

    Fixture() {
        write(plainBlock, LinkBlock::plain(linkCount).toUtf8());
        write(base64Block, LinkBlock::base64(linkCount).toLatin1());
        // The store's path as the command will compute it from the same folders.
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
        AppInfo::applyApplicationIdentity();
        storePath = Preferences::defaultFilePath();
        QDir().mkpath(QFileInfo(storePath).absolutePath());
        Preferences preferences(storePath);
        VpnKeysProvider provider(preferences, VpnKeyImport({}));
        while (!provider.isLoaded()) {
            QCoreApplication::processEvents();
        }
        QList<VpnKeyPtr> keys;
        for (int k = 0; k < keyCount; ++k) {
            auto key = VpnKeyImport::keyFromContent(LinkBlock::plain(serversPerKey), std::nullopt,
                                                    QString());
            key->title = QStringLiteral("Key %1").arg(k);
            provider.addKey(key);
        }
    }

    static void write(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void timeRuns(benchmark::State& state, const QString& program, const QStringList& args,
              const QString& stdinPath) {
    double wall = 0;
    for (auto _ : state) {
        const ProcessRun::Outcome outcome =
            ProcessRun::run(program, args, stdinPath, fixture().environment);
        if (!outcome.ok) {
            state.SkipWithError("the program failed");
            break;
        }
        // The figure is the CPU the process spent: on a shared machine its wall time says
        // more about the neighbours than about the program. The wall time goes beside it.
        state.SetIterationTime(outcome.cpuSeconds);
        wall += outcome.wallSeconds;
    }
    state.counters["wall_ms"] = benchmark::Counter(wall * 1000, benchmark::Counter::kAvgIterations);
}

void bareFloorPlain(benchmark::State& state) {
    timeRuns(state, fixture().bare, {QStringLiteral("floor")}, fixture().plainBlock);
}
void cliParsePlain(benchmark::State& state) {
    timeRuns(state, fixture().cli, {QStringLiteral("parse"), QStringLiteral("-")},
             fixture().plainBlock);
}
void bareFloorBase64(benchmark::State& state) {
    timeRuns(state, fixture().bare, {QStringLiteral("floor")}, fixture().base64Block);
}
void cliParseBase64(benchmark::State& state) {
    timeRuns(state, fixture().cli, {QStringLiteral("parse"), QStringLiteral("-")},
             fixture().base64Block);
}
void bareReadStore(benchmark::State& state) {
    timeRuns(state, fixture().bare, {QStringLiteral("read"), fixture().storePath}, {});
}
void cliKeysList(benchmark::State& state) {
    timeRuns(state, fixture().cli, {QStringLiteral("keys"), QStringLiteral("list")}, {});
}

BENCHMARK(bareFloorPlain)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(cliParsePlain)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(bareFloorBase64)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(cliParseBase64)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(bareReadStore)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(cliKeysList)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    fixture();
    return FloorRatio::runBesideFloors(argc, argv,
                                       {{"cliParsePlain", "bareFloorPlain", 0},
                                        {"cliParseBase64", "bareFloorBase64", 0},
                                        {"cliKeysList", "bareReadStore", 0}});
}
