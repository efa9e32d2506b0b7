// The system clocks: the real-time clock as a TimeValue and the raw monotonic performance counter.
#pragma once

#include <cstdint>

#include "zel/common/system/TimeValue.h"

namespace zel::common::system {

/// Reads the real-time clock.
void getSystemTimeValue(TimeValue& out);
/// Sets the real-time clock (needs privilege; a failure is printed, the clock keeps its time).
void setSystemTimeValue(const TimeValue& value);
/// Raw monotonic clock in nanoseconds; 0 when it cannot be read.
std::int64_t getPerfCounterNs();
/// Ticks of getPerfCounterNs per second.
std::uint32_t getPerfCounterFrequency();

}  // namespace zel::common::system
