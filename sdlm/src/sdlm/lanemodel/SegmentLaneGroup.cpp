// SegmentLaneGroup: the identity constructor and the lane-group key.
#include "sdlm/lanemodel/SegmentLaneGroup.h"

// Fills a lane group from its identity and packs key fields into decimal places.
SegmentLaneGroup::SegmentLaneGroup(uint16_t id,
                                   const zel::nav::middleware::interface::types::common::DirectedRoadFeatureId& identity)
    : direction(static_cast<uint32_t>(identity.direction)), roadFeature(identity.roadFeatureId), laneGroupId(id)
{
}

uint64_t makeLaneGroupKey(uint32_t tileId, uint16_t number, uint8_t part, uint16_t count, int32_t direction,
                          uint8_t suffix)
{
    const uint64_t e = direction == 1 ? 0 : 1;
    // 7, 3, 1, 2, 1, 0 give 700311200; uint64_t on the tile widens the whole product.
    return suffix + 100u * (count + 10u * (1u + e + 10u * (part + 10u * (uint64_t{tileId} * 1000u + number))));
}
