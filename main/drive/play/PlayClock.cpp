/*
 * Sleeps on the steady clock in slices of at most 20 ms, so that a set stop flag cuts a long wait
 * short; a past target returns at once.
 */
#include "drive/play/PlayClock.h"

#include <algorithm>
#include <thread>

namespace pos::drive {

namespace {
constexpr std::chrono::milliseconds kStopPoll{20};
}

PlayClock::time_point SteadyPlayClock::now() { return std::chrono::steady_clock::now(); }

void SteadyPlayClock::sleepUntil(time_point target, const std::atomic<bool>& stop)
{
    for (time_point t = now(); t < target && !stop.load(); t = now()) {
        std::this_thread::sleep_until(std::min(target, t + kStopPoll));
    }
}

}  // namespace pos::drive
