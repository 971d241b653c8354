// Key import beside its floor: what any reader of the same block must do at least, decoding the
// base64 and splitting the text into lines whose escapes are decoded.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include "floor_ratio.h"
#include "keys/vpn_key_import.h"
#include "link_block.h"

namespace {

constexpr int linkCount = 10000;

// One text per line with its escapes decoded: the least a parser of the links does.
qsizetype splitAndDecode(QStringView text) {
    qsizetype lines = 0;
    for (const QStringView line : text.tokenize(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString decoded = QString::fromUtf8(QByteArray::fromPercentEncoding(line.toUtf8()));
        benchmark::DoNotOptimize(decoded.data());
        ++lines;
    }
    return lines;
}

void floorPlain(benchmark::State& state) {
    const QString text = LinkBlock::plain(linkCount);
    for (auto _ : state) {
        if (splitAndDecode(text) != linkCount) {
            state.SkipWithError("the block split into the wrong number of lines");
            break;
        }
    }
}

void floorBase64(benchmark::State& state) {
    const QString text = LinkBlock::base64(linkCount);
    for (auto _ : state) {
        const QString decoded = QString::fromUtf8(QByteArray::fromBase64(text.toLatin1()));
        if (splitAndDecode(decoded) != linkCount) {
            state.SkipWithError("the block split into the wrong number of lines");
            break;
        }
    }
}

void importText(benchmark::State& state, const QString& text) {
    for (auto _ : state) {
        VpnKeyPtr key = VpnKeyImport::keyFromContent(text, std::nullopt, QString());
        if (!key || key->vlessStatics.size() != linkCount) {
            state.SkipWithError("the block gave no key");
            break;
        }
        benchmark::DoNotOptimize(key);
        // The key is released outside the timing: that is the work of whoever drops the key
        // later (a quarter of the figure with it), not of reading the links.
        state.PauseTiming();
        key.reset();
        state.ResumeTiming();
    }
}

// The parse alone, on the calling thread: what extractFrom hands to its worker.
void importPlain(benchmark::State& state) {
    importText(state, LinkBlock::plain(linkCount));
}

void importBase64(benchmark::State& state) {
    importText(state, LinkBlock::base64(linkCount));
}

// The whole call as the window program makes it: the parse runs on a worker, so only real
// time says anything.
void extractFromBase64(benchmark::State& state) {
    const QString text = LinkBlock::base64(linkCount);
    const VpnKeyImport import(VpnKeyImport::Config{{}, QStringLiteral("default.example")});
    for (auto _ : state) {
        VpnKeyPtr key = QCoro::waitFor(import.extractFrom(text));
        if (!key || key->vlessStatics.size() != linkCount) {
            state.SkipWithError("the block gave no key");
            break;
        }
        benchmark::DoNotOptimize(key);
    }
    state.SetLabel(QStringLiteral("%1 KiB of base64").arg(text.size() / 1024).toStdString());
}

BENCHMARK(floorPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(importPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(floorBase64)->Unit(benchmark::kMillisecond);
BENCHMARK(importBase64)->Unit(benchmark::kMillisecond);
BENCHMARK(extractFromBase64)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return FloorRatio::runBesideFloors(argc, argv,
                                       {{"importPlain", "floorPlain", 4},
                                        {"importBase64", "floorBase64", 4},
                                        {"extractFromBase64", "floorBase64", 0}});
}
