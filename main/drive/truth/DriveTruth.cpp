/*
 * Writes and reads the truth file and answers for the state at a given drive time. The reader
 * checks the header, then parses each line against a table of column limits and insists on
 * strictly rising times. The interpolation and its binary search rely on that order, so states
 * that were not read from a file must be sorted the same way. Faults in the text end in a
 * TruthError; a time outside the kept span gives an empty result.
 */
#include "drive/truth/DriveTruth.h"

#include "drive/common/Earth.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace pos::drive {

namespace {

constexpr std::size_t kColumns = 8;
constexpr int kMaxLane = 15;

/// The limits a column's value must lie in.
struct Column {
    const char* name;
    double lowest;
    double highest;
};
// In the order of the header's columns; the reader assigns the parsed values to the state by these
// positions.
constexpr std::array<Column, kColumns> kColumnLimits{{
    {"timeMs", 0, 4294967295.0},
    {"latitude", -90, 90},
    {"longitude", -180, 180},
    {"headingDeg", 0, 360},
    {"speed", -100, 100},
    {"link", 0, 2147483647.0},
    {"direction", 1, 2},
    {"lane", 0, kMaxLane},
}};
/// Columns that hold whole numbers.
constexpr std::array<bool, kColumns> kWhole{true, false, false, false, false, true, true, true};

[[noreturn]] void fail(std::size_t line, const std::string& why)
{
    throw TruthError("truth file line " + std::to_string(line) + ": " + why);
}

// Parses one line from left to right, each number having to end exactly at its separator. The
// whole-number and range checks here are what make the reader's later casts to integers exact.
std::array<double, kColumns> parseLine(const std::string& text, std::size_t line)
{
    std::array<double, kColumns> values{};
    const char* p = text.c_str();
    for (std::size_t i = 0; i < kColumns; ++i) {
        char* end = nullptr;
        // strtod reports overflow through errno but does not clear it, so an older ERANGE would
        // otherwise refuse a good number.
        errno = 0;
        const double value = std::strtod(p, &end);
        const Column& column = kColumnLimits[i];
        // strtod also accepts "nan" and "inf", which the range comparison would not catch for NaN.
        if (end == p || errno == ERANGE || !std::isfinite(value)) {
            fail(line, std::string("no number for ") + column.name);
        }
        if (value < column.lowest || value > column.highest || (kWhole[i] && value != std::floor(value))) {
            fail(line, std::string(column.name) + " out of range");
        }
        values[i] = value;
        const char expected = i + 1 < kColumns ? ',' : '\0';
        if (*end != expected) {
            fail(line, i + 1 < kColumns ? "too few columns" : "text after the last column");
        }
        // After the last column this points just past the terminator, but the loop ends before it
        // is read.
        p = end + 1;
    }
    return values;
}

std::string number(double value, int decimals)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

}  // namespace

// Compares the doubles exactly, so a state equals its read-back copy only if its values survive
// the rounding to the written decimals.
bool TruthState::operator==(const TruthState& other) const
{
    return timeMs == other.timeMs && latitude == other.latitude && longitude == other.longitude &&
           headingDeg == other.headingDeg && speed == other.speed && link == other.link &&
           direction == other.direction && lane == other.lane;
}

std::string truthPathOf(const std::string& recording)
{
    const std::string extension = ".rec";
    const bool rec = recording.size() >= extension.size() &&
                     recording.compare(recording.size() - extension.size(), extension.size(), extension) == 0;
    return (rec ? recording.substr(0, recording.size() - extension.size()) : recording) + "-truth.csv";
}

std::string writeTruth(const std::vector<TruthState>& states)
{
    std::string out = std::string(kTruthHeader) + '\n';
    for (const TruthState& s : states) {
        // Eight decimals of a degree keep about 1 mm. A heading of 359.9996 is written as 360.000,
        // which is why the reader's limit includes 360.
        out += std::to_string(s.timeMs) + ',' + number(s.latitude, 8) + ',' + number(s.longitude, 8) + ',' +
               number(s.headingDeg, 3) + ',' + number(s.speed, 3) + ',' + std::to_string(s.link) + ',' +
               std::to_string(s.direction) + ',' + std::to_string(s.lane) + '\n';
    }
    return out;
}

std::vector<TruthState> readTruth(const std::string& text)
{
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != kTruthHeader) {
        throw TruthError(std::string("truth file: the first line is not \"") + kTruthHeader + "\"");
    }
    std::vector<TruthState> states;
    for (std::size_t number = 2; std::getline(in, line); ++number) {
        const auto v = parseLine(line, number);
        TruthState s;
        s.timeMs = static_cast<std::uint32_t>(v[0]);
        s.latitude = v[1];
        s.longitude = v[2];
        s.headingDeg = v[3];
        s.speed = v[4];
        s.link = static_cast<int>(v[5]);
        s.direction = static_cast<int>(v[6]);
        s.lane = static_cast<int>(v[7]);
        // Equal times are refused too: they would make the interpolation divide by zero.
        if (!states.empty() && s.timeMs <= states.back().timeMs) {
            fail(number, "time does not rise");
        }
        states.push_back(s);
    }
    if (states.empty()) {
        throw TruthError("truth file: no state");
    }
    return states;
}

std::optional<TruthState> truthAt(const std::vector<TruthState>& states, double timeMs)
{
    // The negated comparisons also turn away a NaN time, for which both >= and <= are false.
    if (states.empty() || !(timeMs >= states.front().timeMs) || !(timeMs <= states.back().timeMs)) {
        return std::nullopt;
    }
    const auto after = std::lower_bound(states.begin(), states.end(), timeMs,
                                        [](const TruthState& s, double t) { return s.timeMs < t; });
    // Reached only when the time equals the first state's; past it there is a state before and one
    // at or after the time.
    if (after == states.begin()) {
        return *after;
    }
    const TruthState& a = *(after - 1);
    const TruthState& b = *after;
    const double f = (timeMs - a.timeMs) / (b.timeMs - a.timeMs);
    // Link, direction and lane cannot be blended and come whole from the nearer state; exactly
    // half-way takes the later one.
    TruthState s = f < 0.5 ? a : b;
    s.timeMs = static_cast<std::uint32_t>(std::lround(timeMs));
    s.latitude = a.latitude + (b.latitude - a.latitude) * f;
    s.longitude = a.longitude + (b.longitude - a.longitude) * f;
    double turn = b.headingDeg - a.headingDeg;
    // Brings the turn to at most half a circle either way. From 350 to 10 degrees, -340 becomes
    // +20, so a quarter of the way is 355 and three quarters is 365, wrapped to 5 below.
    turn -= 360.0 * std::round(turn / 360.0);
    s.headingDeg = std::fmod(a.headingDeg + turn * f + 360.0, 360.0);
    s.speed = a.speed + (b.speed - a.speed) * f;
    return s;
}

double distanceMetres(double lat1, double lon1, double lat2, double lon2)
{
    const double north = (lat2 - lat1) * kMetresPerDegree;
    // A degree of longitude shrinks with the cosine of the latitude; the mean of both latitudes
    // keeps the distance the same when the points are swapped.
    const double east = (lon2 - lon1) * kMetresPerDegree * std::cos((lat1 + lat2) / 2 * kPi / 180.0);
    return std::hypot(north, east);
}

}  // namespace pos::drive
