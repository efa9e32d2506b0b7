/*
 * Copies the system's real-time clock to and from a TimeValue, converting between its microseconds
 * and the nanoseconds of timespec. A failed call shows up only as a printed line, since both
 * functions return nothing.
 */
#include "zel/common/system/posix/POSIXTime.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace zel::common::system::posix {

namespace {
const char* const kGetFailedFormat = "getSystemTimeValue: clock_gettime failed with (%d), %s args: %p\n";
const char* const kSetFailedFormat = "setSystemTimeValue: clock_settime failed with (%d), %s args: %p\n";
}  // namespace

void getSystemTimeValue(TimeValue& out)
{
    timespec ts{};
    if (clock_gettime(CLOCK_REALTIME, &ts) != 0) {
        // Saved at once, because the calls that follow may change errno.
        const int error = errno;
        std::printf(kGetFailedFormat, error, std::strerror(error), static_cast<void*>(&out));
        return;
    }
    out.seconds = ts.tv_sec;
    // Integer division drops the rest: 1999 ns become 1 microsecond.
    out.microseconds = static_cast<std::uint32_t>(ts.tv_nsec / 1000);
}

void setSystemTimeValue(const TimeValue& value)
{
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(value.seconds);
    ts.tv_nsec = static_cast<long>(value.microseconds) * 1000;
    if (clock_settime(CLOCK_REALTIME, &ts) != 0) {
        const int error = errno;
        std::printf(kSetFailedFormat, error, std::strerror(error), static_cast<const void*>(&value));
    }
}

}  // namespace zel::common::system::posix
