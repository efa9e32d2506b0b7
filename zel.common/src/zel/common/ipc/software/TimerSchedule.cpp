// The expiry arithmetic of a software timer.
#include "zel/common/ipc/software/TimerSchedule.h"

#include <algorithm>

namespace zel::common::ipc::software {

// Counts elapsed time towards a period and decides on each pass whether the timer expires. set()
// leaves a restart flag, and the next advance() discards its delta, as that span began before the
// timer was set.
void TimerSchedule::set(std::int32_t newMode, std::uint32_t newPeriodMs) noexcept
{
    mode = newMode;
    periodMs = newPeriodMs == 0 ? 1 : newPeriodMs;
    elapsedMs = 0;
    restart = true;
}

bool TimerSchedule::advance(std::uint32_t deltaMs, std::uint32_t& nextMs) noexcept
{
    // The longest period must not read as "no expiry".
    const auto lowerNext = [&nextMs](std::uint32_t ms) { nextMs = std::min({nextMs, ms, kNoExpiry - 1}); };
    if (restart) {
        restart = false;
        deltaMs = 0;
    }
    if (mode == TimerMode::Stopped) {
        return false;
    }
    // Stops at the maximum instead of wrapping to a small value.
    elapsedMs = deltaMs > kNoExpiry - elapsedMs ? kNoExpiry : elapsedMs + deltaMs;
    if (elapsedMs < periodMs) {
        lowerNext(periodMs - elapsedMs);
        return false;
    }
    if (mode == TimerMode::OneShot) {
        mode = TimerMode::Stopped;
        elapsedMs = 0;
        return true;
    }
    const std::uint32_t overshoot = elapsedMs - periodMs;
    // Period 10, elapsed 13: 3 ms carry over and the next expiry is in 7.
    if (overshoot < periodMs) {
        elapsedMs = overshoot;
        lowerNext(periodMs - overshoot);
    } else {
        // Period 10, elapsed 25: continues from 9, so it expires again after 1 ms.
        elapsedMs = periodMs - 1;
        lowerNext(1);
    }
    return true;
}

}  // namespace zel::common::ipc::software
