// Timing helpers of the pose-graph benchmarks: the thread's CPU time and percentiles of steps.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include <time.h>

namespace goc::testsupport {

/// CPU time of this thread: a step's own work, without the time the machine gave to others.
inline double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

inline double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

}  // namespace goc::testsupport
