// SegmentLaneGroup: one lane group on one stretch of a road segment in one direction of travel,
// with its lanes and merged lanes; and the numeric keys of lane groups and lanes.
#pragma once

#include <cstdint>
#include <vector>

#include "sdlm/lanemodel/SdLaneGroup.h"
#include "sdlm/lanemodel/SdLaneRange.h"
#include "zel/nav/middleware/interface/types/common/DirectedRoadFeatureId.h"
#include "zel/nav/middleware/interface/types/common/GlobalRoadFeatureId.h"
#include "zel/nav/middleware/interface/types/routing/extended/ValidityRange.h"

struct SegmentLaneGroup {
    SegmentLaneGroup() = default;
    /// A group of the lane information {direction, road feature}, everything else at its default.
    SegmentLaneGroup(uint16_t id, const zel::nav::middleware::interface::types::common::DirectedRoadFeatureId& identity);

    /// 1 or 2 (against the geoline order); 0 when unset.
    uint32_t direction = 0;
    zel::nav::middleware::interface::types::common::GlobalRoadFeatureId roadFeature;
    uint64_t key = 0;
    uint16_t laneGroupId = 0;
    uint8_t linkStartFlag = 0;
    std::vector<zel::nav::middleware::interface::types::common::DirectedRoadFeatureId> relatedFeatures;
    SdLaneRange range;
    uint8_t fillerFlag = 0;
    uint8_t referenceFlag = 0;
    std::vector<SdLaneGroup> lanes;
    std::vector<SdLaneGroup> mergedLanes;
    uint32_t referenceDirection = 0;
    zel::nav::middleware::interface::types::common::GlobalRoadFeatureId referencedFeature;
    uint16_t referencedLaneGroupId = 0;
    zel::nav::middleware::interface::types::routing::extended::ValidityRange<unsigned short> referenceValidity;
};

using SegmentLaneGroupList = std::vector<SegmentLaneGroup>;

/// tile × 10^8 + number × 10^5 + part × 10^4 + (1 + e) × 10^3 + count × 10^2 + suffix, e = 0 for
/// direction 1 and 1 otherwise; unsigned 64-bit, the fields not range-limited.
uint64_t makeLaneGroupKey(uint32_t tileId, uint16_t number, uint8_t part, uint16_t count, int32_t direction,
                          uint8_t suffix);
/// The key of the lane at the index of a group's list.
inline uint64_t addLaneGroupIndex(uint64_t key, uint8_t index)
{
    return key + index;
}
