// The node questions of map matching: where a node is and which links leave it.
#pragma once

#include <cstdint>
#include <vector>

#include "zel/nav/middleware/interface/types/routing/GlobalIntersectionId.h"
#include "zel/pos/vp/vpdbid.h"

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

/// Position of a node; the id invalid and x = y = 0 when not found.
struct VPNode {
    zel::nav::middleware::interface::types::routing::GlobalIntersectionId nodeId;
    int32_t x = 0;  ///< longitude, 1e-5 degree
    int32_t y = 0;  ///< latitude, 1e-5 degree
};

/// Slots in order after the destructor pair; the creator of a query owns it.
class IDBNodeQuery {
public:
    virtual ~IDBNodeQuery() = default;

    /// Appends one record per link at the node (the asking segment's own link included) and
    /// returns the size of the list, or a negative code.
    virtual int32_t getSuccessorInfo(const zel::nav::middleware::interface::types::routing::GlobalIntersectionId& nodeId,
                                     SuccessorInfoList& successors) = 0;
    /// 0 when the node was found, −1 otherwise.
    virtual int32_t getNode(const zel::nav::middleware::interface::types::routing::GlobalIntersectionId& nodeId,
                            VPNode& node) = 0;
};
