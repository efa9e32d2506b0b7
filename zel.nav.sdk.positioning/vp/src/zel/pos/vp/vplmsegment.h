// LMSegment: the map lane data of one road feature of a PL segment, as the map matcher hands it to
// the lane-match processor's lane model (the lane-matching segment pool).
#pragma once

#include <cstdint>

#include "zel/nav/middleware/interface/types/lane/LinkLaneInfo.h"
#include "zel/pos/vp/vpdbid.h"

struct LMSegment {
    /// Copy of the segment's lane-data entry: its lane groups, direction and road feature.
    zel::nav::middleware::interface::types::lane::LinkLaneInfo laneInfo;
    /// What the map's lane query gives for the road feature; 0 when it cannot tell.
    uint32_t tileId = 0;
    uint64_t simpleRoadFeatureId = 0;
    uint8_t variant = 0;
    /// Attribute flag B of the segment (the link's attribute 27).
    uint8_t orientationFlag = 0;
    /// The segment's left node is the link's start.
    uint8_t startToEnd = 0;
    uint8_t passableNode1 = 0;
    uint8_t passableNode2 = 0;
    /// The link the record belongs to.
    VPDBId linkId;
};
