// The matching tool's output: one `;`-separated row per fix, and the figures of its summary.
#pragma once

#include "hybridmap/match/MatchSession.h"
#include "hybridmap/match/Trace.h"

#include <ostream>

namespace hybridmap::match {

constexpr const char* kOutputHeader = "id;timestamp;lon;lat;way;dir;offset_m;cpu_us";

/// The row of one fix: way, dir and offset_m empty without a road, lon and lat without a position,
/// all but id, timestamp and cpu_us when the engine published nothing.
void writeRow(std::ostream& out, const TraceFix& fix, const EpochResult& result);

/// True when the result has a road: a candidate on a link of the network.
bool hasRoad(const EpochResult& result);

/// The process's peak resident set (VmHWM) in kB; 0 when it cannot be read.
long peakRssKb();

}  // namespace hybridmap::match
