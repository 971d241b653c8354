// How soon the location picker shows its first frame on a key of many servers, and how long one
// keystroke in its search takes there (search, list redraw and repaint), in the program's fixed
// window on the offscreen platform. Only the rows on screen are ever made, so the first frame
// should not grow with the number of servers.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QWidget>
#include <memory>

#include "core/preferences.h"
#include "models/app_state.h"
#include "platform/dll.h"
#include "support/fake_location_source.h"
#include "ui/change_location_dialog.h"
#include "ui/kit/app_fonts.h"
#include "ui/location_search_box.h"
#include "ui/navigator.h"

namespace {

struct Scene {
    QTemporaryDir dir;
    Preferences preferences{dir.filePath(QStringLiteral("preferences.json"))};
    Dll dll{dir.filePath(QStringLiteral("no-helper-library.so"))};
    AppState appState{Api::Config{}, preferences, dll};
    FakeLocationSource source;
    QWidget window;
    Navigator* navigator = new Navigator(&window);

    explicit Scene(int servers) {
        window.setFixedSize(393, 752);
        window.show();
        QStringList titles;
        const char* cities[] = {"Frankfurt", "Helsinki", "Amsterdam", "Tokyo", "São Paulo"};
        const char* countries[] = {"Germany", "Finland", "Netherlands", "Japan", "Brazil"};
        for (int i = 0; i < servers; ++i) {
            titles.append(QStringLiteral("%1 %2 %3")
                              .arg(QString::fromUtf8(countries[i % 5]))
                              .arg(i % 40 + 1)
                              .arg(QString::fromUtf8(cities[i % 5])));
        }
        source.setKey(titles);
        for (int i = 0; i < servers; i += 3) {
            source.status.pings.insert(source.status.servers[i]->tag, 20 + i % 300);
        }
        source.status.active = source.status.servers.value(servers / 2);
        QCoreApplication::processEvents();
    }

    // Opens the picker and returns once its first frame has been painted.
    ChangeLocationDialog* open() {
        auto* dialog = new ChangeLocationDialog(appState, source);
        bool shown = false;
        QObject::connect(dialog, &ChangeLocationDialog::firstFrameShown,
                         [&shown] { shown = true; });
        const DialogOptions options = ChangeLocationDialog::dialogOptions();
        navigator->showDialog(dialog, options);
        while (!shown) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
        return dialog;
    }

    void close(ChangeLocationDialog* dialog) {
        navigator->closeDialog(dialog);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
};

void BM_PickerFirstFrame(benchmark::State& state) {
    Scene scene(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        ChangeLocationDialog* dialog = scene.open();
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        scene.close(dialog);
    }
}
BENCHMARK(BM_PickerFirstFrame)
    ->Arg(10)
    ->Arg(2000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// One letter typed into the search field: the search, the redraw of the list and its repaint.
void BM_PickerKeystroke(benchmark::State& state) {
    Scene scene(static_cast<int>(state.range(0)));
    ChangeLocationDialog* dialog = scene.open();
    QLineEdit* field = dialog->searchBox()->field();
    const QString typed = QStringLiteral("finland 17");
    int next = 0;
    for (auto _ : state) {
        if (next == typed.size()) {
            state.PauseTiming();
            field->clear();
            next = 0;
            state.ResumeTiming();
        }
        field->setText(typed.left(++next));
        dialog->window()->repaint();
    }
    scene.close(dialog);
}
BENCHMARK(BM_PickerKeystroke)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    AppFonts::registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
