#pragma once

#include <string>
#include <vector>

// Every benchmark here is measured beside the floor it cannot beat, in the same run, so that
// the ratio holds on any machine however loaded it is.
namespace FloorRatio {

struct Pair {
    std::string measured;  // the benchmark's function name
    std::string floor;
    // The ratio the benchmark is meant to stay within; 0 when there is none.
    double target = 0;
};

// Runs the benchmarks the command line selects and then prints one line per pair: the two
// medians and how many times the floor's the measured one is. Real time for benchmarks that
// measure it, CPU time for the others. Gives the process's exit code.
int runBesideFloors(int argc, char** argv, const std::vector<Pair>& pairs);

}  // namespace FloorRatio
