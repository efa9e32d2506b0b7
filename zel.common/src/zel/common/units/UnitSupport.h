// Helpers behind the CommonUnit template: exact unit conversions, range checks, unit words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>

namespace zel::common::units {

/// The symbol printed for a unit without one.
constexpr char kUnknownUnitSymbol[] = "???";

// A unit whose number is only rounded or a marker: counts convert to it as
// (c * toNumerator +- toRounding) / toDenominator and values from it as
// (x * fromNumerator +- fromRounding) / fromDenominator, the rounding taken away from zero.
// Units without a row convert by their number (c / number, x * number).
struct ExactConversion {
    std::int32_t unitNumber;
    std::int64_t toNumerator;
    std::int64_t toDenominator;
    std::int64_t toRounding;
    std::int64_t fromNumerator;
    std::int64_t fromDenominator;
    std::int64_t fromRounding;
};

struct ExactConversionTable {
    const ExactConversion* rows;
    std::size_t count;
};

template <std::size_t N>
constexpr ExactConversionTable conversionTable(const ExactConversion (&rows)[N]) {
    return ExactConversionTable{rows, N};
}

// A count in the unit; a unit number of 0 gives 0.
std::int64_t countToUnit(std::int64_t count, std::int32_t unitNumber, ExactConversionTable table);
// A value in the unit as a count (truncated toward zero).
std::int64_t countFromUnit(std::int64_t value, std::int32_t unitNumber, ExactConversionTable table);
// The same for a floating value; the caller truncates.
double countFromUnit(double value, std::int32_t unitNumber, ExactConversionTable table);

// A unit's printed symbol from a table of {unit number, symbol}.
struct UnitSymbol {
    std::int32_t unitNumber;
    const char* symbol;
};

template <std::size_t N>
const char* findSymbol(const UnitSymbol (&symbols)[N], std::int32_t unitNumber) {
    for (const UnitSymbol& s : symbols) {
        if (s.unitNumber == unitNumber) {
            return s.symbol;
        }
    }
    return nullptr;
}

// Unit words of the stream extraction, with the unit number taken for any other word.
struct UnitWord {
    const char* word;
    std::int32_t unitNumber;
};

template <std::size_t N>
std::int32_t findUnitWord(const UnitWord (&words)[N], const std::string& word,
                          std::int32_t otherwise) {
    for (const UnitWord& w : words) {
        if (word == w.word) {
            return w.unitNumber;
        }
    }
    return otherwise;
}

// Reads one blank-delimited word; a missing word at the end of the input reads as "" and leaves
// the stream usable (end-of-file set, no failure).
std::string readUnitWord(std::istream& in);

// (u != 0 ? minimum / u : 0) <= value <= (u != 0 ? maximum / u : 0), integer division.
bool isInUnitRange(std::int64_t value, std::int32_t unitNumber, std::int64_t minimum,
                   std::int64_t maximum);

// Throws CommonUnitRangeError "<name>: Min:<min> Max: <max> Value:  <value><symbol>".
[[noreturn]] void throwUnitRangeError(const char* name, std::int64_t minimum, std::int64_t maximum,
                                      std::int64_t value, const std::string& symbol);
// The same with the numbers in the default floating format.
[[noreturn]] void throwUnitRangeError(const char* name, double minimum, double maximum,
                                      double value, const std::string& symbol);

// A floating count truncated toward zero after a range check in the count's unit; values beyond
// any integer are reported in the floating format.
std::int64_t checkedCountFromFloating(double count, const char* name, std::int64_t minimum,
                                      std::int64_t maximum, const std::string& countSymbol);

// Two's-complement arithmetic on 64-bit counts without undefined overflow.
constexpr std::int64_t wrappingAdd(std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}
constexpr std::int64_t wrappingSub(std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}
constexpr std::int64_t wrappingMul(std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b));
}

}  // namespace zel::common::units
