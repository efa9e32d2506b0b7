// The timing record of the pose-graph cycle: timeout, time without input, interval, limit, the
// last sent position and the look-ahead of the next estimate.
#pragma once

#include <cstdint>

struct ZavTiming {
    std::uint32_t gnssTimeoutMs = 10000;
    std::uint32_t timeWithoutInputMs = 0;
    std::uint32_t intervalMs = 1000;
    std::uint32_t noInputLimitMs = 5000;
    double lastLatitude = 0.0;
    double lastLongitude = 0.0;
    double lastHeading = 0.0;
    std::uint64_t lookAheadUs = 0;
};
