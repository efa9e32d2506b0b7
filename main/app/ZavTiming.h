// The timing record of the pose-graph cycle: timeout, time without input, interval, limit, the
// last sent position and the look-ahead of the next estimate.
#pragma once

#include "LastSentPosition.h"

#include <cstdint>

struct ZavTiming {
    std::uint32_t gnssTimeoutMs = 10000;
    std::uint32_t timeWithoutInputMs = 0;
    std::uint32_t intervalMs = 1000;
    std::uint32_t noInputLimitMs = 5000;
    LastSentPosition lastSent;
    std::uint64_t lookAheadUs = 0;
};
