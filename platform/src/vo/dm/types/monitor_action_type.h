// The verdict a diagnostic monitor reports to the diagnostic manager: one byte on the wire.
#pragma once

#include <cstdint>

namespace vo::dm::types {

enum class MonitorActionType : std::uint8_t {
    kPassed = 0,
    kFailed = 1,
    kPrepassed = 2,
    kPrefailed = 3,
    kFdcThresholdReached = 4,
    kResetTestFailed = 5,
    kFreezeDebouncing = 6,
    kResetDebouncing = 7,
    kPrestore = 8,
    kClearPrestore = 9,
};

}  // namespace vo::dm::types
