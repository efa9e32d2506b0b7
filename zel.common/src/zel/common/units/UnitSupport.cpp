// Exact unit conversions, range checks and their messages, reading unit words.
#include "zel/common/units/UnitSupport.h"

#include <cmath>
#include <istream>
#include <sstream>

#include "zel/common/units/CommonUnitRangeError.h"

namespace zel::common::units {

namespace {

// Does the arithmetic and checking shared by the unit types. A conversion first looks for the
// unit's row in the caller's table and falls back to the plain unit number when this search
// returns null, as it does for an empty table. Range failures build one message format and leave
// as CommonUnitRangeError.
const ExactConversion* findConversion(std::int32_t unitNumber, ExactConversionTable table) {
    for (std::size_t i = 0; i < table.count; ++i) {
        if (table.rows[i].unitNumber == unitNumber) {
            return &table.rows[i];
        }
    }
    return nullptr;
}

// For integers the division truncates, so a rounding of half the denominator rounds halves away
// from zero: -14 cm/s to km/h is (-504 - 500) / 1000 = -1. For doubles the fraction remains. The
// integer product is not wrapped and has to fit N.
template <typename N>
N scaleRounded(N x, std::int64_t numerator, std::int64_t denominator, std::int64_t rounding) {
    const N scaled = x * static_cast<N>(numerator);
    const N rounded = x > 0 ? scaled + static_cast<N>(rounding) : scaled - static_cast<N>(rounding);
    return rounded / static_cast<N>(denominator);
}

template <typename N>
std::string formatRangeMessage(const char* name, N minimum, N maximum, N value,
                               const std::string& symbol) {
    std::ostringstream text;
    // Tests compare this text in full, including the two blanks after "Value:" and none before the
    // symbol.
    text << name << ": Min:" << minimum << " Max: " << maximum << " Value:  " << value << symbol;
    return text.str();
}

}  // namespace

std::int64_t countToUnit(std::int64_t count, std::int32_t unitNumber, ExactConversionTable table) {
    if (const ExactConversion* c = findConversion(unitNumber, table)) {
        return scaleRounded(count, c->toNumerator, c->toDenominator, c->toRounding);
    }
    // Truncates toward zero: 199 cm is 1 m and -199 cm is -1 m.
    return unitNumber != 0 ? count / unitNumber : 0;
}

std::int64_t countFromUnit(std::int64_t value, std::int32_t unitNumber, ExactConversionTable table) {
    if (const ExactConversion* c = findConversion(unitNumber, table)) {
        return scaleRounded(value, c->fromNumerator, c->fromDenominator, c->fromRounding);
    }
    return wrappingMul(value, unitNumber);
}

double countFromUnit(double value, std::int32_t unitNumber, ExactConversionTable table) {
    if (const ExactConversion* c = findConversion(unitNumber, table)) {
        return scaleRounded(value, c->fromNumerator, c->fromDenominator, c->fromRounding);
    }
    return value * unitNumber;
}

std::string readUnitWord(std::istream& in) {
    std::string word;
    // A missing word at the end sets both fail and end-of-file; only the latter is kept. Callers
    // must test the number before this call, or its failure could be cleared too.
    if (!(in >> word) && in.eof()) {
        in.clear(std::ios::eofbit);
    }
    return word;
}

bool isInUnitRange(std::int64_t value, std::int32_t unitNumber, std::int64_t minimum,
                   std::int64_t maximum) {
    // Dividing the limits, rather than multiplying the value, cannot overflow on a huge value.
    const std::int64_t low = unitNumber != 0 ? minimum / unitNumber : 0;
    const std::int64_t high = unitNumber != 0 ? maximum / unitNumber : 0;
    return low <= value && value <= high;
}

void throwUnitRangeError(const char* name, std::int64_t minimum, std::int64_t maximum,
                         std::int64_t value, const std::string& symbol) {
    throw CommonUnitRangeError(formatRangeMessage(name, minimum, maximum, value, symbol));
}

void throwUnitRangeError(const char* name, double minimum, double maximum, double value,
                         const std::string& symbol) {
    throw CommonUnitRangeError(formatRangeMessage(name, minimum, maximum, value, symbol));
}

std::int64_t checkedCountFromFloating(double count, const char* name, std::int64_t minimum,
                                      std::int64_t maximum, const std::string& countSymbol) {
    // Truncation comes before the comparison, so 2000000000.9 passes a maximum of 2000000000.
    const double truncated = std::trunc(count);
    if (truncated >= static_cast<double>(minimum) && truncated <= static_cast<double>(maximum)) {
        return static_cast<std::int64_t>(truncated);
    }
    // Lies below the int64 maximum of about 9.22e18, so the cast in the message is defined. Larger
    // values, infinities and NaN fail the test and are reported as floating numbers.
    constexpr double kIntegerLimit = 9.0e18;
    if (std::fabs(truncated) < kIntegerLimit) {
        throwUnitRangeError(name, minimum, maximum, static_cast<std::int64_t>(truncated), countSymbol);
    }
    throwUnitRangeError(name, static_cast<double>(minimum), static_cast<double>(maximum), count,
                        countSymbol);
}

}  // namespace zel::common::units
