/*
 * Words received records as single lines of text, with "-" for a field the record does not carry.
 * positionLine and mapInfoLine both begin with the time, which contains no blank, and withoutTime
 * relies on that when it cuts a line at its first blank.
 */
#include "drive/play/PositionLines.h"

#include <cinttypes>
#include <cstdio>
#include <type_traits>

namespace pos::drive {

namespace {

namespace pdt = xog::services::positioning::datatypes;

constexpr const char* kMissing = "-";

// The format has to suit the cast made below: %u for enumerations and integers, a floating-point
// conversion for the others.
template <typename T>
std::string text(const zu::com::optional<T>& value, const char* format)
{
    if (!value.has_value()) {
        return kMissing;
    }
    char buffer[48];
    if constexpr (std::is_enum_v<T>) {
        std::snprintf(buffer, sizeof buffer, format, static_cast<unsigned>(*value));
    } else if constexpr (std::is_floating_point_v<T>) {
        std::snprintf(buffer, sizeof buffer, format, static_cast<double>(*value));
    } else {
        std::snprintf(buffer, sizeof buffer, format, static_cast<unsigned>(*value));
    }
    return buffer;
}

/// Seconds and milliseconds of the record's local time.
std::string timeText(const zu::com::optional<std::uint32_t>& seconds, const zu::com::optional<std::uint32_t>& nanoseconds)
{
    if (!seconds.has_value()) {
        return kMissing;
    }
    char buffer[32];
    // The milliseconds are cut off, not rounded: 12 s and 45678901 ns give "12.045". Missing
    // nanoseconds count as 0.
    std::snprintf(buffer, sizeof buffer, "%" PRIu32 ".%03" PRIu32, *seconds,
                  nanoseconds.has_value() ? *nanoseconds / 1000000u : 0u);
    return buffer;
}

std::string linkText(const pdt::DT_posMapInfo_struct& record)
{
    if (!record.linkIdUpper.has_value() && !record.linkIdLower.has_value()) {
        return kMissing;
    }
    // A single missing half counts as 0. The upper half is widened to 64 bits before the shift,
    // which would otherwise exceed its width: upper 1 and lower 5 give 4294967301.
    const std::uint64_t upper = record.linkIdUpper.has_value() ? *record.linkIdUpper : 0u;
    const std::uint64_t lower = record.linkIdLower.has_value() ? *record.linkIdLower : 0u;
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%" PRIu64, upper << 32 | lower);
    return buffer;
}

}  // namespace

std::string positionLine(const pdt::DT_positions_struct& r)
{
    return timeText(r.preciseLocalTimeSeconds, r.preciseLocalTimeNanoseconds) + " type " + text(r.positionType, "%u") +
           " counter " + text(r.messageCounter, "%u") + " lat " + text(r.latitude, "%.7f") + " lon " +
           text(r.longitude, "%.7f") + " heading " + text(r.heading, "%.1f") + " speed " + text(r.speed2D, "%.2f") +
           " accuracy " + text(r.horizontalAccuracy, "%.2f");
}

std::string mapInfoLine(const pdt::DT_posMapInfo_struct& r)
{
    return timeText(r.preciseLocalTimeSeconds, r.preciseLocalTimeNanoseconds) + " map link " + linkText(r) +
           " road " + text(r.roadStatus, "%u");
}

std::string withoutTime(const std::string& line)
{
    // "12.045 type 3" becomes "type 3"; a line without a blank gives an empty text.
    const auto blank = line.find(' ');
    return blank == std::string::npos ? std::string() : line.substr(blank + 1);
}

}  // namespace pos::drive
