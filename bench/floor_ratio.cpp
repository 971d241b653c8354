/*
 * Runs the selected benchmarks through a console reporter that also keeps their times, then
 * divides each measured median by its floor's. The reporter fills a map keyed by function name
 * while the benchmarks run, so the pairs can be looked up only after the run has ended. Times are
 * held in seconds, whatever unit a benchmark prints in. A pair with no time for one of its sides,
 * say because a filter left it out, gets no line.
 */
#include "floor_ratio.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>

namespace FloorRatio {
namespace {

// The console report as usual, and the time of every run kept by function name.
class Reporter : public benchmark::ConsoleReporter {
public:
    // Failed runs are still printed but leave no time behind, so a benchmark that only failed
    // drops its pair from the ratios instead of distorting them.
    void ReportRuns(const std::vector<Run>& runs) override {
        benchmark::ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) {
                continue;
            }
            const bool real = run.run_name.time_type == "real_time";
            // A manual time is reported where the real time goes; the CPU time of such a run is
            // the harness's own, not the figure.
            const bool manual = run.run_name.time_type == "manual_time";
            // The adjusted time is per iteration and in the run's own unit; the multiplier is
            // units per second, so 2.5 ms becomes 2.5 / 1000 = 0.0025 s.
            const double seconds =
                (real || manual ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime()) /
                benchmark::GetTimeUnitMultiplier(run.time_unit);
            // The function name carries no arguments, so runs of one function with different
            // arguments share an entry.
            Times& times = _times[run.run_name.function_name];
            times.real = real;
            // Manual times here are the CPU time of a whole process.
            times.kind = real                                      ? "real"
                         : run.run_name.time_type == "manual_time" ? "process cpu"
                                                                   : "cpu";
            const auto wall = run.counters.find("wall_ms");
            // With repetitions the library also sends aggregates such as the mean and the
            // deviation. Only the median is taken from them; the others must not be counted as
            // repetitions.
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "median") {
                    times.median = seconds;
                    if (wall != run.counters.end()) {
                        times.wallMedian = wall->second.value / 1000;
                    }
                }
            } else {
                times.repetitions.push_back(seconds);
                if (wall != run.counters.end()) {
                    times.walls.push_back(wall->second.value / 1000);
                }
            }
        }
    }

    // The median over the repetitions, whether the library reported it or only the runs.
    bool median(const std::string& name, double* seconds, std::string* kind) const {
        const auto found = _times.find(name);
        if (found == _times.end()) {
            return false;
        }
        *kind = found->second.kind;
        return medianOf(found->second.median, found->second.repetitions, seconds);
    }

    // The same for the wall time of benchmarks that report it as the counter "wall_ms".
    bool wallMedian(const std::string& name, double* seconds) const {
        const auto found = _times.find(name);
        return found != _times.end() &&
               medianOf(found->second.wallMedian, found->second.walls, seconds);
    }

private:
    // An entry's times are in seconds; a median of 0 means the library reported none.
    struct Times {
        bool real = false;
        std::string kind;
        double median = 0;
        std::vector<double> repetitions;
        double wallMedian = 0;
        std::vector<double> walls;
    };

    // Prefers the reported median, which is all there is when the command line asks for aggregates
    // only. Otherwise it sorts its own copy of the runs: 5, 1, 3 gives 3, and 4, 1, 3, 2 gives (2
    // + 3) / 2 = 2.5. With neither, it returns false and leaves the output untouched.
    static bool medianOf(double reported, std::vector<double> runs, double* seconds) {
        if (reported > 0) {
            *seconds = reported;
            return true;
        }
        if (runs.empty()) {
            return false;
        }
        std::sort(runs.begin(), runs.end());
        const size_t n = runs.size();
        *seconds = n % 2 ? runs[n / 2] : (runs[n / 2 - 1] + runs[n / 2]) / 2;
        return true;
    }

    std::map<std::string, Times> _times;
};

std::string milliseconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f ms", seconds * 1000);
    return text;
}

}  // namespace

int runBesideFloors(int argc, char** argv, const std::vector<Pair>& pairs) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 2;
    }
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    bool printedHeader = false;
    for (const Pair& pair : pairs) {
        double measured = 0;
        double floor = 0;
        std::string measuredKind;
        std::string floorKind;
        if (!reporter.median(pair.measured, &measured, &measuredKind) ||
            !reporter.median(pair.floor, &floor, &floorKind) || floor <= 0) {
            continue;
        }
        if (!printedHeader) {
            std::printf("\nratios to the floor (medians of this run):\n");
            printedHeader = true;
        }
        const double ratio = measured / floor;
        std::string verdict;
        if (pair.target > 0) {
            char text[48];
            // The verdict compares the unrounded ratio, so with a target of 4 a ratio of 4.004 is
            // printed as 4.00x and still counts as missed.
            std::snprintf(text, sizeof text, "  (target <= %.2gx: %s)", pair.target,
                          ratio <= pair.target ? "met" : "MISSED");
            verdict = text;
        }
        std::printf("  %-22s %12s  vs %-18s %12s  = %6.2fx %s%s\n", pair.measured.c_str(),
                    milliseconds(measured).c_str(), pair.floor.c_str(), milliseconds(floor).c_str(),
                    ratio, measuredKind.c_str(), verdict.c_str());
        double measuredWall = 0;
        double floorWall = 0;
        // The wall line needs the counter on both sides; without it the pair keeps just its first
        // line.
        if (reporter.wallMedian(pair.measured, &measuredWall) &&
            reporter.wallMedian(pair.floor, &floorWall) && floorWall > 0) {
            std::printf("  %-22s %12s  vs %-18s %12s  = %6.2fx wall\n", "",
                        milliseconds(measuredWall).c_str(), "", milliseconds(floorWall).c_str(),
                        measuredWall / floorWall);
        }
    }
    std::fflush(stdout);
    // A missed target does not change the exit code.
    return 0;
}

}  // namespace FloorRatio
