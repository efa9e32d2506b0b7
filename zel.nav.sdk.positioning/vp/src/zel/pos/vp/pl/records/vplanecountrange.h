// LaneCountRange: a stretch of a link with its lane counts, and the lists of lane counts and
// lane information that a segment keeps.
#pragma once

#include <cstdint>
#include <vector>

#include "zel/nav/middleware/interface/types/lane/LinkLaneInfo.h"

/// A stretch of a link with its lane counts; direction 0 node 1 to node 2, 1 the reverse, 2 none given.
struct LaneCountRange {
    int32_t start = 0;
    int32_t end = 0;
    int32_t direction = 2;
    uint8_t firstCount = 0;
    uint8_t secondCount = 0;
    uint8_t thirdCount = 0;
};

using LaneCountRangeList = std::vector<LaneCountRange>;
using LaneGroupInfoList = std::vector<zel::nav::middleware::interface::types::lane::LinkLaneInfo>;
