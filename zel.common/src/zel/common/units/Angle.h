// Angle: an angle in milli-degrees (up to 150 turns either way), with its units and text form.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "zel/common/units/CommonUnit.h"

namespace zel::common::units {

// The number of a unit is the number of milli-degrees per unit; Second and Radian are markers
// converted by their exact formulas.
enum class eAngleUnit : std::int32_t {
    MilliDegree = 1,
    Minute = 17,
    Degree = 1000,
    Second = -1,
    Radian = -2,
};

ExactConversionTable exactConversions(eAngleUnit unit);
std::string unitSymbol(eAngleUnit unit);
const char* unitRangeName(eAngleUnit unit);

// Radians convert through floating point.
template <>
std::int64_t UnitTraits<eAngleUnit>::toUnit(std::int64_t count, eAngleUnit unit);
template <>
std::int64_t UnitTraits<eAngleUnit>::fromUnit(std::int64_t value, eAngleUnit unit);

using AngleBase = CommonUnit<std::int32_t, eAngleUnit, eAngleUnit::Degree, eAngleUnit::MilliDegree,
                             -54000000, 54000000, true>;

class Angle : public AngleBase {
public:
    // Stores the value converted to milli-degrees without a range check.
    explicit Angle(std::int32_t value = 0, eAngleUnit unit = eAngleUnit::MilliDegree);
    Angle(const AngleBase& other) : AngleBase(other) {}  // NOLINT: results of the base arithmetic

    // The results are range-checked.
    Angle operator+(const Angle& other) const { return Angle(AngleBase::operator+(other)); }
    Angle operator-(const Angle& other) const { return Angle(AngleBase::operator-(other)); }
    Angle operator*(std::int32_t factor) const { return Angle(AngleBase::operator*(factor)); }

    static double pi();
    double sin() const;
    double cos() const;
    double tan() const;
};

// The unit's symbol; an unknown unit prints "<*" number ">".
std::ostream& operator<<(std::ostream& out, eAngleUnit unit);
// Degrees, minutes and seconds of the angle normalised into one turn: "45° 30'", "0°".
std::ostream& operator<<(std::ostream& out, const Angle& angle);

}  // namespace zel::common::units
