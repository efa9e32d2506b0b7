// Test hooks of the time base: a manually set time in place of the realtime clock, and failing
// resource look-ups.
#pragma once

#include "ara/time/stepped_time.h"

namespace ara::time::testing {

/// The time base held at a time that the test sets.
using ManualTime = SteppedTime;

/// Makes the next `count` resource look-ups fail, as an unavailable platform would.
void failNextLookups(int count) noexcept;

}  // namespace ara::time::testing
