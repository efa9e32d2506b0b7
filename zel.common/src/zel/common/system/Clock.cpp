/*
 * Passes real-time reads and writes on to the POSIX layer and reads the performance counter itself
 * from the raw monotonic clock.
 */
#include "zel/common/system/Clock.h"

#include <ctime>

#include "zel/common/system/posix/POSIXTime.h"

namespace zel::common::system {

namespace {
constexpr std::uint32_t kNanosPerSecond = 1000000000u;
}

void getSystemTimeValue(TimeValue& out)
{
    posix::getSystemTimeValue(out);
}

void setSystemTimeValue(const TimeValue& value)
{
    posix::setSystemTimeValue(value);
}

std::int64_t getPerfCounterNs()
{
    timespec ts{};
    if (clock_gettime(CLOCK_MONOTONIC_RAW, &ts) != 0) {
        return 0;
    }
    // Widened to 64 bits before multiplying: 5 s and 20 ns give 5000000020, beyond 32 bits.
    return static_cast<std::int64_t>(ts.tv_sec) * kNanosPerSecond + ts.tv_nsec;
}

std::uint32_t getPerfCounterFrequency()
{
    return kNanosPerSecond;
}

}  // namespace zel::common::system
