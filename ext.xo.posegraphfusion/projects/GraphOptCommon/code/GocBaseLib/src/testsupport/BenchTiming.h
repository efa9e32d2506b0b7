// Timing helper of the pose-graph benchmarks: the thread's CPU time.
#pragma once

#include <time.h>

namespace goc::testsupport {

/// CPU time of this thread: a step's own work, without the time the machine gave to others.
inline double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace goc::testsupport
