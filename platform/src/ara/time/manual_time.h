// Test hook of the time base: a manually set time in place of the realtime clock.
#pragma once

#include <cstdint>

namespace ara::time::testing {

/// While alive, the time base reads the time this object holds instead of the realtime clock.
/// Only one may be alive at a time.
class ManualTime {
public:
    explicit ManualTime(std::int64_t nanoseconds = 0);
    ~ManualTime();
    ManualTime(const ManualTime&) = delete;
    ManualTime& operator=(const ManualTime&) = delete;

    void set(std::int64_t nanoseconds) noexcept;
    void advance(std::int64_t nanoseconds) noexcept;
    void setMilliseconds(std::int64_t milliseconds) noexcept { set(milliseconds * 1000000); }
    void advanceMilliseconds(std::int64_t milliseconds) noexcept { advance(milliseconds * 1000000); }
    std::int64_t now() const noexcept;
    /// The rate GetRate() reports while this object is alive (1 unless set), as in a replay
    /// faster than real time.
    void setRate(double rate) noexcept;
};

/// Makes the next `count` resource look-ups fail, as an unavailable platform would.
void failNextLookups(int count) noexcept;

}  // namespace ara::time::testing
