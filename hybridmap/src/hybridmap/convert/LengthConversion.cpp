#include "hybridmap/convert/LengthConversion.h"

#include "zel/common/units/UnitSupport.h"

#include <cmath>
#include <cstdint>

namespace hybridmap {

namespace {

using zel::common::units::Distance;
using zel::common::units::eDistanceUnit;

constexpr float kCentimetresPerMetre = 100.0F;
/// Beyond this a float no longer fits the 64-bit number the error text prints.
constexpr double kPrintableLimit = 9.0e18;

}  // namespace

Distance lengthInCentimetres(float metres)
{
    Distance::checkRange(static_cast<double>(metres), static_cast<std::int32_t>(eDistanceUnit::Meter));
    return Distance(static_cast<std::int32_t>(std::trunc(metres * kCentimetresPerMetre)));
}

Distance positionInCentimetres(float centimetres)
{
    const double value = std::trunc(static_cast<double>(centimetres));
    if (value >= static_cast<double>(Distance::kMinimum) && value <= static_cast<double>(Distance::kMaximum)) {
        return Distance(static_cast<std::int32_t>(value));
    }
    const char* name = zel::common::units::unitRangeName(eDistanceUnit::Centimeter);
    const std::string symbol = zel::common::units::unitSymbol(eDistanceUnit::Centimeter);
    if (std::isfinite(value) && std::fabs(value) < kPrintableLimit) {
        zel::common::units::throwUnitRangeError(name, std::int64_t{Distance::kMinimum},
                                                std::int64_t{Distance::kMaximum},
                                                static_cast<std::int64_t>(value), symbol);
    }
    zel::common::units::throwUnitRangeError(name, static_cast<double>(Distance::kMinimum),
                                            static_cast<double>(Distance::kMaximum), value, symbol);
}

}  // namespace hybridmap
