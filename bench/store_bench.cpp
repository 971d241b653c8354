// The key store beside its floor: the same bytes written with QSaveFile (what any atomic write
// of the file costs) and read back with QFile.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include "core/preferences.h"
#include "floor_ratio.h"
#include "keys/vpn_key_import.h"
#include "keys/vpn_keys_provider.h"
#include "link_block.h"

namespace {

constexpr int keyCount = 200;
constexpr int serversPerKey = 50;

// A store file of 200 keys with 50 servers each, written the way the program writes it.
struct StoreFile {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("shared_preferences.json"));

    StoreFile() {
        Preferences preferences(path);
        VpnKeysProvider provider(preferences, VpnKeyImport({}));
        waitUntilLoaded(provider);
        for (int k = 0; k < keyCount; ++k) {
            auto key = VpnKeyImport::keyFromContent(LinkBlock::plain(serversPerKey), std::nullopt,
                                                    QString());
            key->title = QStringLiteral("Key %1").arg(k);
            if (k % 2) {
                key->subscriptionLink = QStringLiteral("https://sub.example.net/s/%1").arg(k);
            }
            provider.addKey(key);
        }
    }

    static void waitUntilLoaded(const VpnKeysProvider& provider) {
        while (!provider.isLoaded()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
    }

    QByteArray bytes() const {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }
};

StoreFile& store() {
    static StoreFile file;
    return file;
}

void floorRead(benchmark::State& state) {
    for (auto _ : state) {
        QFile file(store().path);
        if (!file.open(QIODevice::ReadOnly)) {
            state.SkipWithError("the store file does not open");
            break;
        }
        benchmark::DoNotOptimize(file.readAll());
    }
    state.SetLabel(std::to_string(store().bytes().size() / 1024) + " KiB");
}

void storeLoad(benchmark::State& state) {
    for (auto _ : state) {
        Preferences preferences(store().path);
        VpnKeysProvider provider(preferences, VpnKeyImport({}));
        StoreFile::waitUntilLoaded(provider);
        if (provider.vpnKeys().size() != keyCount) {
            state.SkipWithError("the store gave the wrong number of keys");
            break;
        }
    }
}

void floorSave(benchmark::State& state) {
    const QByteArray bytes = store().bytes();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("copy.json"));
    for (auto _ : state) {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() ||
            !file.commit()) {
            state.SkipWithError("the copy could not be written");
            break;
        }
    }
}

// A whole save as every change makes it: the changed key to JSON, the store's document, the
// file. One save before the loop, so that every measured one is a save after one key changed.
void storeSave(benchmark::State& state) {
    Preferences preferences(store().path);
    VpnKeysProvider provider(preferences, VpnKeyImport({}));
    StoreFile::waitUntilLoaded(provider);
    const VpnKeyPtr key = provider.vpnKeys().first();
    provider.changeSni(key, QStringLiteral("www.example.com"));
    for (auto _ : state) {
        if (!provider.changeSni(key, QStringLiteral("www.example.com"))) {
            state.SkipWithError("the store could not be written");
            break;
        }
    }
}

// The first save after the store was loaded, when nothing has been written in this run yet.
void storeFirstSave(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        {
            Preferences preferences(store().path);
            VpnKeysProvider provider(preferences, VpnKeyImport({}));
            StoreFile::waitUntilLoaded(provider);
            const VpnKeyPtr key = provider.vpnKeys().first();
            state.ResumeTiming();
            const bool saved = provider.changeSni(key, QStringLiteral("www.example.com"));
            state.PauseTiming();
            if (!saved) {
                state.SkipWithError("the store could not be written");
                break;
            }
        }
        state.ResumeTiming();
    }
}

BENCHMARK(floorRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(storeLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(floorSave)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(storeSave)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(storeFirstSave)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return FloorRatio::runBesideFloors(argc, argv,
                                       {{"storeSave", "floorSave", 3},
                                        {"storeFirstSave", "floorSave", 3},
                                        {"storeLoad", "floorRead", 0}});
}
