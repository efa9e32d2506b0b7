// Speed conversions and text forms.
#include "zel/common/units/Speed.h"

#include <istream>
#include <ostream>

namespace zel::common::units {

namespace {

// Converts, prints and reads speeds held as a count of centimetres per second. The rows give km/h
// and mph their exact ratios, with half the denominator as rounding, because their enum numbers
// are only approximate: 50 km/h becomes (50 * 1000 + 18) / 36 = 1389 cm/s. The reader and
// exactConversions() share this table, so both follow the same ratios.
constexpr ExactConversion kExactSpeedUnits[] = {
    {static_cast<std::int32_t>(eSpeedUnit::KilometerPerHour), 36, 1000, 500, 1000, 36, 18},
    {static_cast<std::int32_t>(eSpeedUnit::MilePerHour), 250, 11176, 5588, 11176, 250, 125},
};

constexpr UnitSymbol kSpeedSymbols[] = {
    {static_cast<std::int32_t>(eSpeedUnit::CentimeterPerSecond), "cm/s"},
    {static_cast<std::int32_t>(eSpeedUnit::KilometerPerHour), "km/h"},
    {static_cast<std::int32_t>(eSpeedUnit::MilePerHour), "mph"},
    {static_cast<std::int32_t>(eSpeedUnit::MeterPerSecond), "m/s"},
};
constexpr char kSpeedRangeName[] = "Speed";

// "km/h" needs no row because it is the default; only these two exact spellings select another
// unit.
constexpr UnitWord kSpeedWords[] = {
    {"cm/s", static_cast<std::int32_t>(eSpeedUnit::CentimeterPerSecond)},
    {"m/s", static_cast<std::int32_t>(eSpeedUnit::MeterPerSecond)},
};
constexpr eSpeedUnit kDefaultSpeedWordUnit = eSpeedUnit::KilometerPerHour;

// Above this many km/h either way a speed prints in km/h.
constexpr std::int64_t kPrintInKmhAbove = 5;

}  // namespace

ExactConversionTable exactConversions(eSpeedUnit /*unit*/) {
    return conversionTable(kExactSpeedUnits);
}

std::string unitSymbol(eSpeedUnit unit) {
    const char* s = findSymbol(kSpeedSymbols, static_cast<std::int32_t>(unit));
    return s != nullptr ? s : kUnknownUnitSymbol;
}

const char* unitRangeName(eSpeedUnit /*unit*/) { return kSpeedRangeName; }

std::ostream& operator<<(std::ostream& out, eSpeedUnit unit) {
    return out << unitSymbol(unit);
}

std::istream& operator>>(std::istream& in, eSpeedUnit& unit) {
    const std::string word = readUnitWord(in);
    unit = static_cast<eSpeedUnit>(
        findUnitWord(kSpeedWords, word, static_cast<std::int32_t>(kDefaultSpeedWordUnit)));
    return in;
}

std::ostream& operator<<(std::ostream& out, const Speed& speed) {
    // The choice of unit rests on the rounded value: 152 cm/s rounds to 5 km/h and prints as "152
    // cm/s", while 153 rounds to 6 and prints as "6 km/h".
    const std::int64_t kmh = speed.getValue(eSpeedUnit::KilometerPerHour);
    if (kmh > kPrintInKmhAbove || kmh < -kPrintInKmhAbove) {
        return out << kmh << ' ' << eSpeedUnit::KilometerPerHour;
    }
    return out << speed.getCount() << ' ' << eSpeedUnit::CentimeterPerSecond;
}

std::istream& operator>>(std::istream& in, Speed& speed) {
    double value = 0.0;
    // Without a number the stream stays failed and the speed keeps its old value.
    if (!(in >> value)) {
        return in;
    }
    eSpeedUnit unit = kDefaultSpeedWordUnit;
    in >> unit;
    // The rounding is added here and the fraction is cut off below: 0.5 km/h gives 518 / 36 =
    // 14.39, so 14. Units without a row are only truncated.
    const double count =
        countFromUnit(value, static_cast<std::int32_t>(unit), conversionTable(kExactSpeedUnits));
    // The range is checked on the converted count, and a throw happens before the assignment,
    // leaving the speed unchanged.
    speed = Speed(static_cast<std::int32_t>(checkedCountFromFloating(
        count, kSpeedRangeName, Speed::kMinimum, Speed::kMaximum,
        unitSymbol(eSpeedUnit::CentimeterPerSecond))));
    return in;
}

}  // namespace zel::common::units
