// How long a large paste holds the key page's UI thread: the key field taking the text, the
// check up to the moment its parse moves to a worker, and the whole page: the paste button with
// the clipboard, its first frame, and a key press afterwards. Run with
// QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "connection/connection_provider.h"
#include "connection/net_adapters.h"
#include "core/deployment_settings.h"
#include "core/preferences.h"
#include "keys/vpn_keys_provider.h"
#include "models/app_state.h"
#include "models/key_page_model.h"
#include "platform/dll.h"
#include "ui/key_field.h"
#include "ui/key_page_new.h"
#include "ui/paste_button.h"

namespace {

QString manyLinks(int links) {
    QStringList lines;
    lines.reserve(links);
    for (int i = 0; i < links; ++i) {
        lines.append(
            QStringLiteral("vless://uuid-%1@node%1.example.net:443?type=tcp&security=reality"
                           "&pbk=PBK&sid=ab&fp=chrome&flow=xtls-rprx-vision#Germany %1")
                .arg(i));
    }
    return lines.join(QLatin1Char('\n'));
}

QString pasted(int kind) {
    return kind == 0 ? QString(5 * 1024 * 1024, QLatin1Char('A')) : manyLinks(10000);
}

const char* label(int kind) {
    return kind == 0 ? "5 MiB of text" : "10,000 links";
}

// A plain line edit given the whole text: the cost the key field avoids by showing only its head.
void keyFieldSetText(benchmark::State& state) {
    const QString text = pasted(static_cast<int>(state.range(0)));
    QLineEdit field;
    field.setMaxLength(std::numeric_limits<int>::max());
    field.resize(300, 40);
    field.show();
    for (auto _ : state) {
        field.setText(text);
        field.setCursorPosition(0);
        state.PauseTiming();
        field.clear();
        state.ResumeTiming();
    }
    state.SetLabel(label(static_cast<int>(state.range(0))));
}

// The model: the link search, the field's state and the start of the check, until the parse is
// on its worker and the UI thread is free again.
void modelSetKeyText(benchmark::State& state) {
    const QString text = pasted(static_cast<int>(state.range(0)));
    Preferences preferences;
    Dll dll(QStringLiteral("lib_win/none.so"));
    NetAdapters adapters{std::nullopt};
    DeploymentSettings settings;
    AppState appState(Api::Config{}, preferences, dll);
    VpnKeysProvider keys(preferences, VpnKeyImport(VpnKeyImport::Config{}));
    ConnectionProvider connection(preferences, dll, adapters, settings);
    KeyPageModel model(appState, keys, connection, nullptr, KeyPageModel::Hooks{});
    for (auto _ : state) {
        model.setKeyText(text);
        state.PauseTiming();
        (void)QTest::qWaitFor([&model] { return model.checksRunning() == 0; }, 60000);
        model.setKeyText(QString());
        (void)QTest::qWaitFor([&model] { return model.checksRunning() == 0; }, 60000);
        state.ResumeTiming();
    }
    state.SetLabel(label(static_cast<int>(state.range(0))));
}

// The models and the page a paste goes through, as the window builds them.
struct PageBench {
    PageBench()
        : dll(QStringLiteral("lib_win/none.so")),
          adapters(std::nullopt),
          appState(Api::Config{}, preferences, dll),
          keys(preferences, VpnKeyImport(VpnKeyImport::Config{})),
          connection(preferences, dll, adapters, settings),
          page(appState, keys, connection, settings, nullptr) {
        page.resize(500, 500);
        page.show();
        (void)QTest::qWaitForWindowExposed(&page);
    }

    void settle() {
        (void)QTest::qWaitFor([this] { return page.model().checksRunning() == 0; }, 60000);
    }

    void clear() {
        page.keyField()->setFocus();
        page.keyField()->selectAll();
        QTest::keyClick(page.keyField(), Qt::Key_Backspace);
        settle();
    }

    // The page's next frame, timed; then, untimed, the checks settle and the field is cleared.
    void frameThenClear(benchmark::State& state) {
        page.repaint();
        state.PauseTiming();
        settle();
        clear();
        state.ResumeTiming();
    }

    Preferences preferences;
    Dll dll;
    NetAdapters adapters;
    DeploymentSettings settings;
    AppState appState;
    VpnKeysProvider keys;
    ConnectionProvider connection;
    KeyPageNew page;
};

// The paste button with the text on the clipboard, up to the page's next frame: the model, the
// redraw and the key field's layout and painting.
void pagePaste(benchmark::State& state) {
    QApplication::clipboard()->setText(pasted(static_cast<int>(state.range(0))));
    PageBench bench;
    for (auto _ : state) {
        bench.page.pasteButton()->click();
        bench.frameThenClear(state);
    }
    state.SetLabel(label(static_cast<int>(state.range(0))));
}

// One key press in the key field once the large text is in, up to the next frame.
void pageKeyPressAfterPaste(benchmark::State& state) {
    QApplication::clipboard()->setText(pasted(static_cast<int>(state.range(0))));
    PageBench bench;
    for (auto _ : state) {
        state.PauseTiming();
        bench.page.pasteButton()->click();
        bench.settle();
        bench.page.keyField()->setFocus();
        bench.page.keyField()->end(false);
        state.ResumeTiming();
        QTest::keyClick(bench.page.keyField(), Qt::Key_X);
        bench.frameThenClear(state);
    }
    state.SetLabel(label(static_cast<int>(state.range(0))));
}

BENCHMARK(keyFieldSetText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(modelSetKeyText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(pagePaste)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(pageKeyPressAfterPaste)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
