// The two configuration documents beside their floor: writing out the same document, already
// built, as compact JSON.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <nlohmann/json.hpp>

#include "connection/get_config.h"
#include "floor_ratio.h"
#include "keys/vpn_key_import.h"
#include "link_block.h"

namespace {

constexpr int serverCount = 500;
const std::optional<QString> checkUrl = QStringLiteral("https://check.example.net/generate_204");

// The import runs on the first call only, and its key lives until exit. floorXrayDump is
// registered first and calls this outside its timed loop, so in a full run the import is already
// paid for when xrayVless is timed. The dereference relies on the import giving a key.
const VpnKeyNew& key() {
    static const VpnKeyPtr key =
        VpnKeyImport::keyFromContent(LinkBlock::plain(serverCount), std::nullopt, QString());
    return *key;
}

// Parses the bytes before the loop, so the timing covers only the dump and the copy into a
// QByteArray. ordered_json keeps the members in the order they were read.
void dumpOf(benchmark::State& state, const QByteArray& bytes) {
    const auto document = nlohmann::ordered_json::parse(bytes.begin(), bytes.end());
    for (auto _ : state) {
        const std::string text = document.dump();
        benchmark::DoNotOptimize(QByteArray::fromStdString(text));
    }
    state.SetLabel(std::to_string(bytes.size() / 1024) + " KiB");
}

void floorXrayDump(benchmark::State& state) {
    dumpOf(state, GetConfig::xrayVless(key(), 10808, 10809, false, checkUrl).value());
}

void xrayVless(benchmark::State& state) {
    for (auto _ : state) {
        auto document = GetConfig::xrayVless(key(), 10808, 10809, false, checkUrl);
        if (!document) {
            // SkipWithError does not leave the loop by itself, hence the break.
            state.SkipWithError("no document");
            break;
        }
        benchmark::DoNotOptimize(document);
    }
}

void floorSingBoxDump(benchmark::State& state) {
    dumpOf(state, GetConfig::singBoxTun(10808, 10810));
}

void singBoxTun(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(GetConfig::singBoxTun(10808, 10810));
    }
}

BENCHMARK(floorXrayDump)->Unit(benchmark::kMillisecond);
BENCHMARK(xrayVless)->Unit(benchmark::kMillisecond);
BENCHMARK(floorSingBoxDump)->Unit(benchmark::kMicrosecond);
BENCHMARK(singBoxTun)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The names must equal those of the registered functions; a target of 0 prints the ratio
    // without a verdict.
    return FloorRatio::runBesideFloors(
        argc, argv, {{"xrayVless", "floorXrayDump", 0}, {"singBoxTun", "floorSingBoxDump", 0}});
}
