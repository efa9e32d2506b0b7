// LaneInfo: what the intersection lists and results keep of a lane and its segment.
#pragma once

#include <cstdint>

namespace zel::nav::sdk::positioning::lanematching::core::dlm {

struct LaneInfo {
    uint64_t laneId = 0;
    uint16_t laneGroupNumber = 0;
    int32_t laneType = 0;
    uint64_t segmentId = 0;
    uint8_t startToEnd = 0;
    int32_t direction = 0;
    uint8_t passableNode1 = 0;
    uint8_t passableNode2 = 0;
};

}  // namespace zel::nav::sdk::positioning::lanematching::core::dlm
