// Distance conversions, the floating range check and the text forms.
#include "zel/common/units/Distance.h"

#include <cmath>
#include <istream>
#include <ostream>

namespace zel::common::units {

namespace {

// Converts distances between units and moves them to and from text, with a count of centimetres as
// the common form. A unit's enum value serves as its length in centimetres; the rows here replace
// it for feet and yards, where that number is rounded. Reading goes from number to unit word to
// count, and a range error is thrown before the target is assigned. The two readers differ: "10
// ft" gives 300 cm for DistanceBase but 304 cm for Distance (10 * 3048 / 100, truncated).
constexpr ExactConversion kExactDistanceUnits[] = {
    {static_cast<std::int32_t>(eDistanceUnit::Foot), 100, 3048, 0, 3048, 100, 0},
    {static_cast<std::int32_t>(eDistanceUnit::Yard), 100, 9144, 0, 9144, 100, 0},
};

// Row 0 has to stay the centimetre, because centimetreSymbol() takes it by position; other lookups
// go by unit number.
constexpr UnitSymbol kDistanceSymbols[] = {
    {static_cast<std::int32_t>(eDistanceUnit::Centimeter), "cm"},
    {static_cast<std::int32_t>(eDistanceUnit::Decimeter), "dm"},
    {static_cast<std::int32_t>(eDistanceUnit::Foot), "ft"},
    {static_cast<std::int32_t>(eDistanceUnit::Yard), "yd"},
    {static_cast<std::int32_t>(eDistanceUnit::Meter), "m"},
    {static_cast<std::int32_t>(eDistanceUnit::Kilometer), "km"},
    {static_cast<std::int32_t>(eDistanceUnit::Mile), "mi"},
};
constexpr char kDistanceRangeName[] = "CommonUnit";

// Metres have no row: "m" reaches the default unit in the same way as an unlisted word.
constexpr UnitWord kDistanceWords[] = {
    {"cm", static_cast<std::int32_t>(eDistanceUnit::Centimeter)},
    {"dm", static_cast<std::int32_t>(eDistanceUnit::Decimeter)},
    {"km", static_cast<std::int32_t>(eDistanceUnit::Kilometer)},
    {"ft", static_cast<std::int32_t>(eDistanceUnit::Foot)},
    {"yd", static_cast<std::int32_t>(eDistanceUnit::Yard)},
    {"mi", static_cast<std::int32_t>(eDistanceUnit::Mile)},
};
constexpr eDistanceUnit kDefaultDistanceWordUnit = eDistanceUnit::Meter;

// Units of the printed form, largest first.
constexpr eDistanceUnit kDistancePrintUnits[] = {eDistanceUnit::Kilometer, eDistanceUnit::Meter,
                                                 eDistanceUnit::Centimeter};
// Written once before the first part; the parts themselves are printed as magnitudes.
constexpr char kNegativeSign[] = "- ";

const std::string& centimetreSymbol() {
    static const std::string symbol = kDistanceSymbols[0].symbol;
    return symbol;
}

// Reads the number and the unit word; false (stream failed) when there is no number.
bool readDistanceText(std::istream& in, double& value, eDistanceUnit& unit) {
    // Returning here keeps the unit reader away from a failed stream, whose failure readUnitWord()
    // could otherwise clear at the end of the input.
    if (!(in >> value)) {
        return false;
    }
    in >> unit;
    // A missing unit word is no failure: "5" reads as 5 metres, a count of 500.
    return true;
}

// The cast narrows to 32 bits, so the count must already be range-checked; the limits of
// 2,000,000,000 either way fit.
DistanceBase distanceFromCount(std::int64_t count) {
    return DistanceBase(static_cast<std::int32_t>(count), eDistanceUnit::Centimeter);
}

}  // namespace

ExactConversionTable exactConversions(eDistanceUnit /*unit*/) {
    return conversionTable(kExactDistanceUnits);
}

std::string unitSymbol(eDistanceUnit unit) {
    const char* s = findSymbol(kDistanceSymbols, static_cast<std::int32_t>(unit));
    return s != nullptr ? s : kUnknownUnitSymbol;
}

const char* unitRangeName(eDistanceUnit /*unit*/) { return kDistanceRangeName; }

void Distance::checkRange(double value, std::int32_t unitNumber) {
    // Floating division keeps the fraction of the limit: for miles 2000000000 / 160934 is about
    // 12427.45, so 12427.4 passes. A unit number of 0 gives the range 0 to 0 instead of a division
    // by zero.
    const double low = unitNumber != 0 ? static_cast<double>(kMinimum) / unitNumber : 0.0;
    const double high = unitNumber != 0 ? static_cast<double>(kMaximum) / unitNumber : 0.0;
    // NaN compares false with both limits, so it needs its own test.
    if (high < value || value < low || std::isnan(value)) {
        // The limits are reported in centimetres, while the value stays in the unit it was given
        // in.
        throwUnitRangeError(Traits::rangeName(), static_cast<double>(kMinimum),
                            static_cast<double>(kMaximum), value,
                            Traits::symbol(static_cast<eDistanceUnit>(unitNumber)));
    }
}

std::ostream& operator<<(std::ostream& out, eDistanceUnit unit) {
    return out << unitSymbol(unit);
}

std::istream& operator>>(std::istream& in, eDistanceUnit& unit) {
    const std::string word = readUnitWord(in);
    unit = static_cast<eDistanceUnit>(
        findUnitWord(kDistanceWords, word, static_cast<std::int32_t>(kDefaultDistanceWordUnit)));
    return in;
}

std::ostream& operator<<(std::ostream& out, const DistanceBase& distance) {
    // Held in 64 bits so that negating even the lowest 32-bit count cannot overflow.
    std::int64_t remaining = distance.getCount();
    if (remaining < 0) {
        out << kNegativeSign;
        remaining = -remaining;
    }
    bool printed = false;
    for (eDistanceUnit unit : kDistancePrintUnits) {
        const std::int64_t number = static_cast<std::int64_t>(unit);
        const std::int64_t n = remaining / number;
        // Empty parts are left out: 100005 prints as "1 km 5 cm".
        if (n == 0) {
            continue;
        }
        if (printed) {
            out << ' ';
        }
        out << n << ' ' << unit;
        remaining -= n * number;
        printed = true;
    }
    // Only a count of zero gets here with nothing printed.
    if (!printed) {
        out << 0 << ' ' << eDistanceUnit::Centimeter;
    }
    return out;
}

std::istream& operator>>(std::istream& in, DistanceBase& distance) {
    double value = 0.0;
    eDistanceUnit unit = kDefaultDistanceWordUnit;
    if (readDistanceText(in, value, unit)) {
        const double count = value * static_cast<std::int32_t>(unit);
        distance = distanceFromCount(checkedCountFromFloating(
            count, kDistanceRangeName, DistanceBase::kMinimum,
            DistanceBase::kMaximum, centimetreSymbol()));
    }
    return in;
}

std::istream& operator>>(std::istream& in, Distance& distance) {
    double value = 0.0;
    eDistanceUnit unit = kDefaultDistanceWordUnit;
    if (readDistanceText(in, value, unit)) {
        const auto unitNumber = static_cast<std::int32_t>(unit);
        // Must come before the cast below, since converting a double that does not fit an int32 is
        // undefined.
        Distance::checkRange(value, unitNumber);
        const double count = countFromUnit(value, unitNumber, conversionTable(kExactDistanceUnits));
        distance = Distance(static_cast<std::int32_t>(std::trunc(count)));
    }
    return in;
}

}  // namespace zel::common::units
