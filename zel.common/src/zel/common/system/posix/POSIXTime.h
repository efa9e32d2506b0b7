// The real-time clock through clock_gettime and clock_settime.
#pragma once

#include "zel/common/system/TimeValue.h"

namespace zel::common::system::posix {

/// Reads CLOCK_REALTIME; a failure is printed and leaves out unchanged.
void getSystemTimeValue(TimeValue& out);
/// Sets CLOCK_REALTIME; a failure is printed.
void setSystemTimeValue(const TimeValue& value);

}  // namespace zel::common::system::posix
