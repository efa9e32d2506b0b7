// Angle conversions, trigonometry and printing.
#include "zel/common/units/Angle.h"

#include "geo/GeoConstants.h"

#include <cmath>
#include <ostream>

namespace zel::common::units {

namespace {

// A minute is 1000 / 60 = 50/3 milli-degrees and a second 5/18, neither a whole number, so they
// convert by these ratios and not by their unit number. 1000 milli-degrees * 3 / 50 gives 60
// minutes.
constexpr ExactConversion kExactAngleUnits[] = {
    {static_cast<std::int32_t>(eAngleUnit::Minute), 3, 50, 0, 50, 3, 0},
    {static_cast<std::int32_t>(eAngleUnit::Second), 18, 5, 0, 5, 18, 0},
};

// A unit without an entry here is printed by its number, see unitSymbol.
constexpr UnitSymbol kAngleSymbols[] = {
    {static_cast<std::int32_t>(eAngleUnit::MilliDegree), "m\xC2\xB0"},
    {static_cast<std::int32_t>(eAngleUnit::Minute), "'"},
    {static_cast<std::int32_t>(eAngleUnit::Degree), "\xC2\xB0"},
    {static_cast<std::int32_t>(eAngleUnit::Second), "''"},
    {static_cast<std::int32_t>(eAngleUnit::Radian), "rad"},
};

// Units of the printed form, largest first.
constexpr eAngleUnit kAnglePrintUnits[] = {eAngleUnit::Degree, eAngleUnit::Minute,
                                           eAngleUnit::Second};

constexpr char kAngleRangeName[] = "Angle";
constexpr std::int64_t kMilliDegreesPerTurn = 360000;
constexpr double kMilliDegreesPerDegree = 1000.0;
constexpr double kDegreesPerHalfTurn = 180.0;

double radiansOf(std::int64_t milliDegrees) {
    return milliDegrees / kMilliDegreesPerDegree * Angle::pi() / kDegreesPerHalfTurn;
}

// Maps a count into 0 to 359999. Negative counts are handled by magnitude, since % keeps the sign:
// -90000 gives 360000 - 90000 = 270000. The zero check keeps -360000 from becoming a full turn.
std::int64_t normalisedToOneTurn(std::int64_t count) {
    if (count >= 0) {
        return count % kMilliDegreesPerTurn;
    }
    const std::int64_t rest = (-count) % kMilliDegreesPerTurn;
    return rest == 0 ? 0 : kMilliDegreesPerTurn - rest;
}

}  // namespace

template <>
std::int64_t UnitTraits<eAngleUnit>::toUnit(std::int64_t count, eAngleUnit unit) {
    // Radians have no ratio of whole numbers to milli-degrees, so they bypass the table. The cast
    // truncates toward zero: 180000 gives 3.
    if (unit == eAngleUnit::Radian) {
        return static_cast<std::int64_t>(radiansOf(count));
    }
    return countToUnit(count, static_cast<std::int32_t>(unit), exactConversions(unit));
}

template <>
std::int64_t UnitTraits<eAngleUnit>::fromUnit(std::int64_t value, eAngleUnit unit) {
    // Also truncated: 1 radian is 57295.78 milli-degrees and gives 57295.
    if (unit == eAngleUnit::Radian) {
        return static_cast<std::int64_t>(value * kDegreesPerHalfTurn * kMilliDegreesPerDegree /
                                         Angle::pi());
    }
    return countFromUnit(value, static_cast<std::int32_t>(unit), exactConversions(unit));
}

// The parameter just selects this overload by its type; one table serves all angle units.
ExactConversionTable exactConversions(eAngleUnit /*unit*/) {
    return conversionTable(kExactAngleUnits);
}

std::string unitSymbol(eAngleUnit unit) {
    const auto number = static_cast<std::int32_t>(unit);
    const char* s = findSymbol(kAngleSymbols, number);
    return s != nullptr ? std::string(s) : "<*" + std::to_string(number) + ">";
}

const char* unitRangeName(eAngleUnit /*unit*/) { return kAngleRangeName; }

// The RawCount constructor bypasses the range check of the public base constructor. 55000 degrees
// are stored as 55000000 although the maximum is 54000000; the range applies once +, - or *
// computes a new count.
Angle::Angle(std::int32_t value, eAngleUnit unit)
    : AngleBase(RawCount{}, static_cast<std::int32_t>(UnitTraits<eAngleUnit>::fromUnit(value, unit))) {}

double Angle::pi() { return ::pos::geo::kPi; }
double Angle::sin() const { return std::sin(radiansOf(getCount())); }
double Angle::cos() const { return std::cos(radiansOf(getCount())); }
double Angle::tan() const { return std::tan(radiansOf(getCount())); }

std::ostream& operator<<(std::ostream& out, eAngleUnit unit) {
    return out << unitSymbol(unit);
}

std::ostream& operator<<(std::ostream& out, const Angle& angle) {
    // Within one turn the rest is never negative, so no part needs a sign.
    std::int64_t remaining = normalisedToOneTurn(angle.getCount());
    bool printed = false;
    for (eAngleUnit unit : kAnglePrintUnits) {
        const std::int64_t n = UnitTraits<eAngleUnit>::toUnit(remaining, unit);
        if (n == 0) {
            continue;
        }
        if (printed) {
            out << ' ';
        }
        out << n << unit;
        // Takes off what was just printed, so the next smaller unit sees only the rest: 45500
        // prints 45 degrees, leaves 500 and then prints 30 minutes.
        remaining -= UnitTraits<eAngleUnit>::fromUnit(n, unit);
        printed = true;
    }
    // Reached with whole turns such as 0 or 360000; a single milli-degree is already 3.6 seconds
    // and prints.
    if (!printed) {
        out << 0 << eAngleUnit::Degree;
    }
    return out;
}

}  // namespace zel::common::units
