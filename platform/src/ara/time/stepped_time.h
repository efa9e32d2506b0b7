// A time base stepped by its owner: the clock of a replay that sets the time of each input itself.
#pragma once

#include <cstdint>

namespace ara::time {

/// While alive, the time base reads the time this object holds instead of the realtime clock (a
/// tool that runs the engine on a recorded trace's own clock steps it fix by fix). Only one may be
/// alive at a time.
class SteppedTime {
public:
    explicit SteppedTime(std::int64_t nanoseconds = 0);
    ~SteppedTime();
    SteppedTime(const SteppedTime&) = delete;
    SteppedTime& operator=(const SteppedTime&) = delete;

    void set(std::int64_t nanoseconds) noexcept;
    void advance(std::int64_t nanoseconds) noexcept;
    void setMilliseconds(std::int64_t milliseconds) noexcept { set(milliseconds * 1000000); }
    void advanceMilliseconds(std::int64_t milliseconds) noexcept { advance(milliseconds * 1000000); }
    std::int64_t now() const noexcept;
    /// The rate GetRate() reports while this object is alive (1 unless set), as in a replay
    /// faster than real time.
    void setRate(double rate) noexcept;
};

}  // namespace ara::time
