// The node questions of map matching: where a node is and which links leave it.
#pragma once

#include <cstdint>
#include <vector>

#include "zel/nav/middleware/interface/types/routing/GlobalIntersectionId.h"
#include "zel/pos/vp/pl/records/vpsuccessorinfo.h"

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
