#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// What the benchmarks of the window program need of the processes they start: a start with
// extra environment entries and no output, the resident memory, a median.
namespace WindowProcess {

// Starts `command` with this process's environment plus `env` ("NAME=value"), standard output
// and error thrown away; -1 when it did not start.
pid_t spawn(const std::vector<std::string>& command, const std::vector<std::string>& env);

double residentMiB(pid_t pid);

double median(std::vector<double> values);

}  // namespace WindowProcess
