// The lane-processing flags: which lane matching the engine runs, set once from the framework's
// lane-processing configuration and read by map matching and map access.
#pragma once

#include <atomic>
#include <cstdint>

namespace zel::nav::sdk::positioning {

/// Bit 0: HD lane matching.
constexpr uint16_t LANE_MATCHING_HD = 0x1;
/// Bit 1: SD lane matching.
constexpr uint16_t LANE_MATCHING_SD = 0x2;

/// The process-wide value, 0 (no lane matching) at start.
extern std::atomic<uint16_t> LaneMatchingType;

/// Written by the application (laneMatchingEnabled) and by the lane-processing check.
void setLaneMatchingType(uint16_t value);
uint16_t getLaneMatchingType();

}  // namespace zel::nav::sdk::positioning
