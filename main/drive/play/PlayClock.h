// The clock the player paces a drive by: the steady clock in a run, a manual one in tests.
#pragma once

#include <atomic>
#include <chrono>

namespace pos::drive {

class PlayClock {
public:
    using time_point = std::chrono::steady_clock::time_point;

    virtual ~PlayClock() = default;
    virtual time_point now() = 0;
    /// Returns at `target`, or earlier once `stop` is set.
    virtual void sleepUntil(time_point target, const std::atomic<bool>& stop) = 0;
};

/// The steady clock; a sleep looks at its stop flag at least every 20 ms.
class SteadyPlayClock : public PlayClock {
public:
    time_point now() override;
    void sleepUntil(time_point target, const std::atomic<bool>& stop) override;
};

}  // namespace pos::drive
