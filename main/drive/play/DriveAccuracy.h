// What the application sent, compared with the drive's truth at the same drive time: distance per
// record type, the best candidate's link and the matched lane against the true ones, and the
// records at latitude and longitude 0,0; as the summary lines of a run.
#pragma once

#include "drive/truth/DriveTruth.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pos::drive {

/// One received `positions` record, counted once; `driveMs` none when its time is unknown.
struct ReceivedPosition {
    std::uint32_t type = 0;
    std::optional<double> driveMs;
    double latitude = 0;
    double longitude = 0;
};

/// The map information of one received best candidate, counted once.
struct ReceivedMapInfo {
    std::optional<double> driveMs;
    std::optional<std::uint64_t> link;  ///< none: a placeholder without a link
    std::optional<std::uint32_t> lane;  ///< the matched lane, when the record carries one
};

/// Median, 95th percentile (nearest rank) and maximum of a set of distances in metres.
struct DistanceFigures {
    double median = 0;
    double p95 = 0;
    double max = 0;
    std::size_t count = 0;
};
DistanceFigures figuresOf(std::vector<double> distances);

/// The summary lines: "accuracy type N: ..." for every type received, then the best-candidate
/// link agreement, the lane agreement (each "no map-matched records ..." when there is none to
/// compare, as with map matching off) and the records at 0,0.
std::vector<std::string> accuracyLines(const std::vector<TruthState>& truth,
                                       const std::vector<ReceivedPosition>& positions,
                                       const std::vector<ReceivedMapInfo>& mapInfo);

}  // namespace pos::drive
