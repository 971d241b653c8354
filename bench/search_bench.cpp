// How long one keystroke in the location search takes on a key of 10,000 servers: every title
// is scored and the list re-ordered on the UI thread, so this has to fit in a frame.
//
// Besides the benchmarks, the program prints what scripts/bench-search compares with the
// standard implementation: "--titles" writes the titles, one per line; "--order TEXT" writes the
// search's result for TEXT as INDEX<TAB>SCORE lines, best first.
#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>
#include <cstdio>
#include <cstring>

#include "keys/location_search.h"

namespace {

constexpr int serverCount = 10000;

// Titles as providers write them: country, number, city; some with a flag emoji in front, some
// cities in their own script.
QStringList titles() {
    struct Country {
        const char* name;
        std::initializer_list<const char*> cities;
    };
    const Country countries[] = {
        {"Germany", {"Frankfurt", "Berlin", "München", "Düsseldorf"}},
        {"Finland", {"Helsinki", "Espoo"}},
        {"Netherlands", {"Amsterdam", "Rotterdam"}},
        {"USA", {"New York", "Los Angeles", "Dallas", "Miami"}},
        {"Russia", {"Москва", "Санкт-Петербург", "Novosibirsk"}},
        {"Japan", {"Tokyo", "東京", "Ōsaka"}},
        {"Brazil", {"São Paulo", "Rio de Janeiro"}},
        {"Switzerland", {"Zürich", "Genève"}},
        {"United Kingdom", {"London", "Manchester"}},
        {"Kazakhstan", {"Алматы", "Astana"}},
        {"Greece", {"Αθήνα"}},
        {"Poland", {"Warszawa", "Kraków", "Łódź"}},
        {"Hong Kong", {"香港"}},
        {"France", {"Paris", "Marseille"}},
        {"Sweden", {"Stockholm", "Göteborg"}},
    };
    const char* flags[] = {"\U0001F1E9\U0001F1EA ", "\U0001F1EB\U0001F1EE ", ""};
    QStringList result;
    result.reserve(serverCount);
    unsigned seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fff;
    };
    while (result.size() < serverCount) {
        const Country& country = countries[next() % std::size(countries)];
        const char* city = std::data(country.cities)[next() % country.cities.size()];
        const char* flag = next() % 5 == 0 ? flags[next() % 2] : flags[2];
        result.append(QString::fromUtf8(flag) + QString::fromUtf8(country.name) +
                      QStringLiteral(" %1 ").arg(next() % 40 + 1) + QString::fromUtf8(city));
    }
    return result;
}

// The keystrokes of typing a search: one letter, three, ten.
const char* const keystrokes[] = {"g", "ger", "germany 17"};

void keystroke(benchmark::State& state) {
    LocationSearch search(titles());
    const QString text = QString::fromUtf8(keystrokes[state.range(0)]);
    for (auto _ : state) {
        benchmark::DoNotOptimize(search.search(text));
    }
    state.SetLabel(keystrokes[state.range(0)]);
}
BENCHMARK(keystroke)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Once per opening of the picker.
void prepareTitles(benchmark::State& state) {
    const QStringList list = titles();
    for (auto _ : state) {
        LocationSearch search(list);
        benchmark::DoNotOptimize(search);
    }
}
BENCHMARK(prepareTitles)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--titles") == 0) {
        for (const QString& title : titles()) {
            std::printf("%s\n", title.toUtf8().constData());
        }
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--order") == 0) {
        LocationSearch search(titles());
        for (const LocationSearch::Hit& hit : search.search(QString::fromUtf8(argv[2]))) {
            std::printf("%d\t%d\n", hit.index, hit.score);
        }
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
