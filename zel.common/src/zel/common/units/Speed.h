// Speed: a speed in centimetres per second, with its units and text forms.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "zel/common/units/CommonUnit.h"

namespace zel::common::units {

// The number of a unit is the number of cm/s per unit (rounded for km/h and mph, which convert
// by their exact formulas, rounding half away from zero).
enum class eSpeedUnit : std::int32_t {
    CentimeterPerSecond = 1,
    KilometerPerHour = 28,
    MilePerHour = 45,
    MeterPerSecond = 100,
};

ExactConversionTable exactConversions(eSpeedUnit unit);
std::string unitSymbol(eSpeedUnit unit);
const char* unitRangeName(eSpeedUnit unit);

using Speed = CommonUnit<std::int32_t, eSpeedUnit, eSpeedUnit::CentimeterPerSecond,
                         eSpeedUnit::CentimeterPerSecond, -50000000, 50000000, true>;

// The unit's symbol; an unknown unit prints "???".
std::ostream& operator<<(std::ostream& out, eSpeedUnit unit);
// Reads a unit word: "cm/s", "m/s"; any other word (or none) is km/h.
std::istream& operator>>(std::istream& in, eSpeedUnit& unit);

// "<k> km/h" when the speed rounds to more than 5 km/h either way, else "<count> cm/s".
std::ostream& operator<<(std::ostream& out, const Speed& speed);
// A number and a unit word; the count is range-checked.
std::istream& operator>>(std::istream& in, Speed& speed);

}  // namespace zel::common::units
