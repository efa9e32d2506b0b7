#include "zel/common/logging/DurationText.h"

#include <istream>
#include <ostream>
#include <string>

namespace zel::common::logging {

namespace {
struct DurationUnit {
    std::int64_t milliseconds;
    const char* symbol;
};

// Printing order, largest first; the symbols are also the words read back.
const DurationUnit kDurationUnits[] = {
    {86400000, "d"}, {3600000, "h"}, {60000, "min"}, {1000, "sec"}, {1, "ms"},
};
const std::int64_t kSecondMs = 1000;
const char* const kUnknownUnit = "???";
const char* const kZeroDuration = "0 sec";
const char* const kNegativeSign = "- ";
/// Bounds of what a 64-bit millisecond count holds (-2^63 included, 2^63 excluded), exact as doubles.
const double kHighestMs = 9223372036854775808.0;
const double kLowestMs = -9223372036854775808.0;
}  // namespace

const char* durationUnitSymbol(std::int64_t unitMs) noexcept
{
    for (const DurationUnit& unit : kDurationUnits) {
        if (unit.milliseconds == unitMs) {
            return unit.symbol;
        }
    }
    return kUnknownUnit;
}

std::int64_t durationUnitFromWord(const std::string& word) noexcept
{
    for (const DurationUnit& unit : kDurationUnits) {
        if (word == unit.symbol) {
            return unit.milliseconds;
        }
    }
    return kSecondMs;
}

std::ostream& writeDurationMs(std::ostream& out, std::int64_t milliseconds)
{
    // The magnitude is taken unsigned, so the most negative count has one too.
    auto rest = static_cast<std::uint64_t>(milliseconds);
    if (milliseconds < 0) {
        out << kNegativeSign;
        rest = 0u - rest;
    }
    bool written = false;
    for (const DurationUnit& unit : kDurationUnits) {
        const auto unitMs = static_cast<std::uint64_t>(unit.milliseconds);
        const std::uint64_t quotient = rest / unitMs;
        if (quotient != 0) {
            if (written) {
                out << ' ';
            }
            out << quotient << ' ' << unit.symbol;
            rest -= quotient * unitMs;
            written = true;
        }
    }
    if (!written) {
        out << kZeroDuration;
    }
    return out;
}

std::int64_t readDurationMs(std::istream& in)
{
    double number = 0;
    in >> number;
    std::string word;
    if (in) {
        in >> word;
        if (in.fail() && in.eof()) {
            in.clear(std::ios::eofbit);  // a missing unit word means seconds
        }
    }
    const double milliseconds = static_cast<double>(durationUnitFromWord(word)) * number;
    // A count that no 64-bit number holds (or no number at all) is refused rather than wrapped.
    if (!(milliseconds >= kLowestMs && milliseconds < kHighestMs)) {
        in.setstate(std::ios::failbit);
        return 0;
    }
    return static_cast<std::int64_t>(milliseconds);
}

}  // namespace zel::common::logging

namespace zel::common::units {

std::ostream& operator<<(std::ostream& out, const Duration& duration)
{
    return logging::writeDurationMs(out, duration.getCount());
}

std::istream& operator>>(std::istream& in, Duration& duration)
{
    duration = Duration(logging::readDurationMs(in));
    return in;
}

}  // namespace zel::common::units
