// Duration: a time span in milliseconds, never range-checked. Its text forms live with the
// logging framework's duration text.
#pragma once

#include <cstdint>

#include "zel/common/units/CommonUnit.h"

namespace zel::common::units {

// The number of a unit is the number of milliseconds per unit.
enum class eDurationUnit : std::int32_t {
    Millisecond = 1,
    Second = 1000,
    Minute = 60000,
    Hour = 3600000,
    Day = 86400000,
};

// Every unit converts by its number.
inline ExactConversionTable exactConversions(eDurationUnit /*unit*/) { return {nullptr, 0}; }

using Duration = CommonUnit<std::int64_t, eDurationUnit, eDurationUnit::Second,
                            eDurationUnit::Second, -2000000000000, 2000000000000, false>;

}  // namespace zel::common::units
