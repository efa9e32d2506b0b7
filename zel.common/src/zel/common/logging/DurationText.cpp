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
    std::int64_t rest = milliseconds;
    if (rest < 0) {
        out << kNegativeSign;
        rest = -rest;
    }
    bool written = false;
    for (const DurationUnit& unit : kDurationUnits) {
        const std::int64_t quotient = rest / unit.milliseconds;
        if (quotient != 0) {
            if (written) {
                out << ' ';
            }
            out << quotient << ' ' << unit.symbol;
            rest -= quotient * unit.milliseconds;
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
    return static_cast<std::int64_t>(static_cast<double>(durationUnitFromWord(word)) * number);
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
