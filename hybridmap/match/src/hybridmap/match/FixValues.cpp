#include "hybridmap/match/FixValues.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace hybridmap::match {

namespace {

bool parseDouble(const std::string& text, double& value)
{
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    return errno == 0 && end == text.c_str() + text.size() && std::isfinite(value);
}

/// A number `low` <= value <= `high` into the field.
std::optional<std::string> readNumber(const std::string& text, double& field, int low, int high)
{
    double value = 0;
    if (!parseDouble(text, value) || value < low || value > high) {
        return std::string("\"") + text + "\" is no number from " + std::to_string(low) + " to " + std::to_string(high);
    }
    field = value;
    return std::nullopt;
}

constexpr int kMaxSpeedMps = 1000;

}  // namespace

std::optional<std::string> readDriveValue(const std::string& text, TraceFix& fix)
{
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || errno != 0 || end != text.c_str() + text.size()) {
        return std::string("id \"") + text + "\" is no whole number";
    }
    fix.drive = value;
    return std::nullopt;
}

std::optional<std::string> readLonValue(const std::string& text, TraceFix& fix)
{
    return readNumber(text, fix.lonDeg, -180, 180);
}

std::optional<std::string> readLatValue(const std::string& text, TraceFix& fix)
{
    return readNumber(text, fix.latDeg, -90, 90);
}

std::optional<std::string> readTimestampValue(const std::string& text, TraceFix& fix)
{
    if (!parseDouble(text, fix.timestampS) || fix.timestampS < 0) {
        return std::string("timestamp \"") + text + "\" is no number of seconds";
    }
    return std::nullopt;
}

std::optional<std::string> readSpeedValue(const std::string& text, TraceFix& fix)
{
    return readNumber(text, fix.speedMps, 0, kMaxSpeedMps);
}

std::optional<std::string> takeSpeedValue(double speedMps, TraceFix& fix)
{
    if (!(speedMps >= 0 && speedMps <= kMaxSpeedMps)) {
        return "speed " + std::to_string(speedMps) + " m/s is no number from 0 to " + std::to_string(kMaxSpeedMps);
    }
    fix.speedMps = speedMps;
    return std::nullopt;
}

void takeHeadingValue(double headingDeg, TraceFix& fix)
{
    fix.headingDeg = std::fmod(std::fmod(headingDeg, 360.0) + 360.0, 360.0);
}

std::optional<std::string> readHeadingValue(const std::string& text, TraceFix& fix)
{
    double value = 0;
    if (!parseDouble(text, value)) {
        return std::string("heading \"") + text + "\" is no number";
    }
    takeHeadingValue(value, fix);
    return std::nullopt;
}

}  // namespace hybridmap::match
