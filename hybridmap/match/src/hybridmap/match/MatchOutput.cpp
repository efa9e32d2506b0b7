#include "hybridmap/match/MatchOutput.h"

#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <string>

namespace hybridmap::match {

namespace {

/// Significant digits of a timestamp: milliseconds of a time in seconds since 1970.
constexpr int kTimestampDigits = 15;

}  // namespace

bool hasRoad(const EpochResult& result) { return result.published && result.hasCandidate && result.wayId != 0; }

void writeRow(std::ostream& out, const TraceFix& fix, const EpochResult& result)
{
    const std::ios::fmtflags flags = out.flags();
    const std::streamsize precision = out.precision();
    out << fix.drive << ';' << std::setprecision(kTimestampDigits) << fix.timestampS << ';';
    if (result.published && result.hasPosition) {
        out << std::fixed << std::setprecision(7) << result.lonDeg << ';' << result.latDeg << ';';
    } else {
        out << ";;";
    }
    if (hasRoad(result)) {
        out << result.wayId << ';' << result.direction << ';' << std::setprecision(2) << result.offsetM << ';';
    } else {
        out << ";;;";
    }
    out << std::fixed << std::setprecision(0) << result.cpuUs << '\n';
    out.flags(flags);
    out.precision(precision);
}

long peakRssKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return 0;
}

}  // namespace hybridmap::match
