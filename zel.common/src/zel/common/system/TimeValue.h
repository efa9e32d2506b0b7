// Wall-clock time value: seconds since the epoch and microseconds, with arithmetic and comparisons.
#pragma once

#include <cstdint>

namespace zel::common::system {

struct DateTimeValue;

struct TimeValue {
    std::int64_t seconds = 0;
    std::uint32_t microseconds = 0;  ///< 0 to 999999 when normalised

    TimeValue() = default;
    TimeValue(std::int64_t s, std::uint32_t us) : seconds(s), microseconds(us) {}

    /// Difference with borrow.
    TimeValue operator-(const TimeValue& other) const;
    /// Sum with carry.
    TimeValue operator+(const TimeValue& other) const;
    TimeValue operator+(std::uint64_t milliseconds) const;
    TimeValue& operator+=(std::uint64_t milliseconds);

    /// seconds * 1000 + microseconds / 1000.
    std::int64_t toMilliseconds() const;
    /// The current real time minus this value.
    TimeValue elapsed() const;
    std::int64_t elapsedMs() const;

    DateTimeValue toLocalTime() const;
    DateTimeValue toUtcTime() const;
};

bool operator==(const TimeValue& a, const TimeValue& b);
bool operator!=(const TimeValue& a, const TimeValue& b);
bool operator<(const TimeValue& a, const TimeValue& b);
bool operator>(const TimeValue& a, const TimeValue& b);
bool operator<=(const TimeValue& a, const TimeValue& b);
bool operator>=(const TimeValue& a, const TimeValue& b);

}  // namespace zel::common::system
