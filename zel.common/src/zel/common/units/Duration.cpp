// Duration conversions: every unit converts by its number of milliseconds.
#include "zel/common/units/Duration.h"

namespace zel::common::units {

namespace {
constexpr ExactConversionTable kNoExactUnits{nullptr, 0};
}

std::int64_t UnitTraits<eDurationUnit>::toUnit(std::int64_t count, eDurationUnit unit) {
    return countToUnit(count, static_cast<std::int32_t>(unit), kNoExactUnits);
}

std::int64_t UnitTraits<eDurationUnit>::fromUnit(std::int64_t value, eDurationUnit unit) {
    return countFromUnit(value, static_cast<std::int32_t>(unit), kNoExactUnits);
}

}  // namespace zel::common::units
