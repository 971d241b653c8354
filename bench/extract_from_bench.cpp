// How long building a key from a large pasted or fetched base64 block takes on the UI thread.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include "keys/vpn_key_import.h"

namespace {

QString base64Block(int links) {
    QStringList lines;
    lines.reserve(links);
    for (int i = 0; i < links; ++i) {
        lines.append(
            QStringLiteral(
                "vless://0b6e6c1e-31c8-4e4e-9d0a-5b7c5f0b%1@node%1.example.net:443?type=tcp"
                "&security=reality&pbk=Kx3n9wq0VbG2R1yQm8sT4uZpLcE7aJdHfN6oW5iYtXk&sid=6ba85179e30d"
                "&fp=chrome&sni=www.example.com&flow=xtls-rprx-vision#%F0%9F%87%A9 Germany %1 "
                "[Fast]")
                .arg(i, 4, 10, QLatin1Char('0')));
    }
    return QString::fromLatin1(lines.join(QLatin1Char('\n')).toUtf8().toBase64());
}

void extractFromBase64Block(benchmark::State& state) {
    const QString text = base64Block(static_cast<int>(state.range(0)));
    const VpnKeyImport import(VpnKeyImport::Config{{}, QStringLiteral("default.example")});
    for (auto _ : state) {
        VpnKeyPtr key = QCoro::waitFor(import.extractFrom(text));
        if (!key || key->vlessStatics.size() != state.range(0)) {
            state.SkipWithError("the block gave no key");
            break;
        }
        benchmark::DoNotOptimize(key);
    }
    state.SetLabel(QStringLiteral("%1 KiB of base64").arg(text.size() / 1024).toStdString());
}

// The parse alone, on the calling thread: what extractFrom hands to its worker.
void keyFromContentBase64Block(benchmark::State& state) {
    const QString text = base64Block(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        VpnKeyPtr key = VpnKeyImport::keyFromContent(text, std::nullopt, QString());
        benchmark::DoNotOptimize(key);
    }
}

// Real time: the parse runs on a worker, so the calling thread's CPU time says little.
BENCHMARK(extractFromBase64Block)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(keyFromContentBase64Block)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
