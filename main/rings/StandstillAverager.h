// The mean GNSS position of a standstill: after five seconds with the odometry at zero velocity
// (and less than 0.5 m of movement), the mean of the GNSS records received since it began.
#pragma once

#include "rings/SampleBuffer.h"

#include <cstdint>
#include <optional>
#include <vector>

class StandstillAverager {
public:
    /// Follows the odometry records, collects the GNSS records of a standstill and, more than 5 s
    /// into one, yields the mean of those not older than 120 s that carry latitude and longitude,
    /// stamped now. Used by one thread only.
    std::optional<pos::egodata::TEgoData> update(SampleBuffer gnss, SampleBuffer odometry);

    /// True while a standstill is under way.
    bool standing() const noexcept { return standstillStart != 0; }
    std::size_t historySize() const noexcept { return history.size(); }

private:
    std::uint64_t standstillStart = 0;
    double referenceX = 0.0;
    std::vector<pos::egodata::TEgoData> history;
    double movementThreshold = 0.5;
    std::int64_t window = 120000000;
};
