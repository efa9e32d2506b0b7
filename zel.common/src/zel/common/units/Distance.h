// Distance: a length in centimetres (up to 20,000 km either way), with its units and text forms.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "zel/common/units/CommonUnit.h"

namespace zel::common::units {

// The number of a unit is the number of centimetres per unit (rounded for foot and yard, which
// convert by their exact lengths).
enum class eDistanceUnit : std::int32_t {
    Centimeter = 1,
    Decimeter = 10,
    Foot = 30,
    Yard = 91,
    Meter = 100,
    Kilometer = 100000,
    Mile = 160934,
};

ExactConversionTable exactConversions(eDistanceUnit unit);
std::string unitSymbol(eDistanceUnit unit);
const char* unitRangeName(eDistanceUnit unit);

using DistanceBase = CommonUnit<std::int32_t, eDistanceUnit, eDistanceUnit::Centimeter,
                                eDistanceUnit::Centimeter, -2000000000, 2000000000, true>;

class Distance : public DistanceBase {
public:
    using DistanceBase::DistanceBase;
    Distance(const DistanceBase& other) : DistanceBase(other) {}  // NOLINT: base arithmetic results

    Distance operator+(const Distance& other) const { return DistanceBase::operator+(other); }
    Distance operator-(const Distance& other) const { return DistanceBase::operator-(other); }
    Distance operator*(std::int32_t factor) const { return DistanceBase::operator*(factor); }

    using DistanceBase::checkRange;
    // The floating form: throws unless Min/u <= value <= Max/u in floating division.
    static void checkRange(double value, std::int32_t unitNumber);
};

// The unit's symbol; an unknown unit prints "???".
std::ostream& operator<<(std::ostream& out, eDistanceUnit unit);
// Reads a unit word: "cm", "dm", "km", "ft", "yd", "mi"; any other word (or none) is metres.
std::istream& operator>>(std::istream& in, eDistanceUnit& unit);

// Kilometres, metres and centimetres: "1 km 234 m 56 cm", "- 2 m 50 cm", "0 cm".
std::ostream& operator<<(std::ostream& out, const DistanceBase& distance);

// A number and a unit word; the count is the number times the unit number (feet and yards as 30
// and 91 cm), truncated and range-checked.
std::istream& operator>>(std::istream& in, DistanceBase& distance);
// A number and a unit word, checked in that unit; feet and yards by their exact lengths.
std::istream& operator>>(std::istream& in, Distance& distance);

}  // namespace zel::common::units
