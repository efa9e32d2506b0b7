// SuccessorInfo: one link at a node as the node query gives it, with its nodes, passability,
// angles and width.
#pragma once

#include <cstdint>
#include <vector>

#include "zel/nav/middleware/interface/types/routing/GlobalIntersectionId.h"
#include "zel/pos/vp/records/vpdbid.h"

/// Marker of an unknown angle or width.
constexpr int32_t VP_SUCCESSOR_UNSET = -1000000;

/// One link at a node, its nodes in segment order (node 1 the western end).
struct SuccessorInfo {
    VPDBId linkId;
    zel::nav::middleware::interface::types::routing::GlobalIntersectionId node1Id;
    zel::nav::middleware::interface::types::routing::GlobalIntersectionId node2Id;
    uint8_t passableFromNode1 = 0;
    uint8_t passableFromNode2 = 0;
    int32_t angleAtNode1 = VP_SUCCESSOR_UNSET;  ///< millidegrees
    int32_t angleAtNode2 = VP_SUCCESSOR_UNSET;  ///< millidegrees
    int32_t width = VP_SUCCESSOR_UNSET;         ///< cm
    int32_t width2 = VP_SUCCESSOR_UNSET;        ///< cm, the same width asked again
};

using SuccessorInfoList = std::vector<SuccessorInfo>;
