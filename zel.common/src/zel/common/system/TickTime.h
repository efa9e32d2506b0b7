// The 31-bit millisecond tick of the synchronised platform time and the wrap-safe tick difference.
#pragma once

#include <cstdint>

namespace zel::common::system {

/// The tick counts modulo 2^31 (it wraps about every 24.86 days).
constexpr std::uint32_t kTickMask = 0x7FFFFFFFu;

/// The synchronised time of the application's time utility in milliseconds, low 31 bits.
std::uint32_t getCurrentTimeMs();

/// The milliseconds of the realtime clock that `tickMs` of the tick last: as many, but fewer in a
/// replay faster than real time (rounded up, at least 1 for a span above 0); for the timed waits of
/// a schedule that the tick keeps.
std::uint32_t realMsOf(std::uint32_t tickMs);

/// Milliseconds from tick earlier to tick later, taken modulo 2^31 so that a wrap of the tick
/// between the two gives the short interval and not a huge one.
constexpr std::uint32_t tickDifferenceMs(std::uint32_t later, std::uint32_t earlier) noexcept
{
    return (later - earlier) & kTickMask;
}

}  // namespace zel::common::system
