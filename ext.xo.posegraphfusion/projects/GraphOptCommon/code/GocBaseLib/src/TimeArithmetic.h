// Microsecond time stamps in 64 bits: sums, differences and midpoints that saturate instead of
// overflowing, for time stamps that come from outside, and the microseconds of a second.
#pragma once

#include <cstdint>
#include <limits>

namespace goc::lib {

/// Microseconds in a second, for time spans taken in seconds.
constexpr double kMicrosecondsPerSecond = 1000000.0;

inline std::int64_t saturatingAdd(std::int64_t a, std::int64_t b)
{
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
    return sum;
}

inline std::int64_t saturatingSub(std::int64_t a, std::int64_t b)
{
    std::int64_t difference = 0;
    if (__builtin_sub_overflow(a, b, &difference)) {
        return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
    return difference;
}

/// |a - b|, saturated.
inline std::int64_t timeDistance(std::int64_t a, std::int64_t b)
{
    const std::int64_t d = saturatingSub(a, b);
    return d == std::numeric_limits<std::int64_t>::min() ? std::numeric_limits<std::int64_t>::max() : (d < 0 ? -d : d);
}

/// (a + b) / 2 truncated towards zero, as if computed without overflow.
inline std::int64_t timeMidpoint(std::int64_t a, std::int64_t b)
{
    return static_cast<std::int64_t>((static_cast<__int128>(a) + b) / 2);
}

}  // namespace goc::lib
