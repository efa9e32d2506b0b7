// The road-network questions of the elevated-road evaluator about the links ahead of and behind a
// candidate's segment, with the caches they keep across cycles.
#pragma once

#include <cstdint>
#include <map>
#include <set>

#include "zel/nav/middleware/interface/types/routing/GlobalIntersectionId.h"
#include "zel/pos/vp/pl/heightevalcontext.h"
#include "zel/pos/vp/records/vpdbid.h"
#include "zel/pos/vp/vpplfwd.h"

/// The answers kept by the evaluator; emptied by its reset and its cache upkeep.
struct ElevatedRoadCaches {
    std::set<VPDBId> elevatedAhead;
    std::set<VPDBId> groundAhead;
    std::set<VPDBId> leadsToElevated;
    std::set<VPDBId> notLeading;
    std::set<VPDBId> attribute2Behind;
    std::set<VPDBId> groundBehind;
    std::map<VPDBId, VPDBId> nextLink;  ///< segment to the link found ahead of it
    std::set<VPDBId> nextLinkCompared;

    void clear();
};

/// One cycle's searches over the pool: the caches and the cycle's visited set.
class ElevatedRoadSearch {
public:
    ElevatedRoadSearch(IHeightEvalContext& context, ElevatedRoadCaches& caches, std::set<VPDBId>& visited)
        : m_Context(context), m_Caches(caches), m_Visited(visited)
    {
    }

    /// An elevated link can be driven onto ahead (node-ahead flag: 0 the right node, 1 the left).
    bool isElevatedRoadAhead(const PLSegment* pSegment, int32_t i32AheadFlag, int32_t i32Depth, bool bRecord);
    /// A ground link can be driven onto ahead.
    bool isGroundRoadAhead(const PLSegment* pSegment, int32_t i32AheadFlag, int32_t i32Depth, bool bRecord);
    /// A link that is not of link type 1 leads to an elevated link within the depth.
    bool leadsToElevatedRoad(const PLSegment* pSegment, int32_t i32AheadFlag, int32_t i32Depth, bool bRecord);
    /// A link with attribute 2 can be come from behind (`Direction` 0: the left node).
    bool hasAttribute2LinkBehind(const PLSegment* pSegment, int32_t i32Direction);
    /// No ground link that is not of link type 1 can be come from behind.
    bool hasNoGroundLinkBehind(const PLSegment* pSegment, int32_t i32Direction);

private:
    enum class Level { Elevated, Ground };
    bool isRoadAhead(Level level, const PLSegment* pSegment, int32_t i32AheadFlag, int32_t i32Depth, bool bRecord);

    IHeightEvalContext& m_Context;
    ElevatedRoadCaches& m_Caches;
    std::set<VPDBId>& m_Visited;
};

/// Node index (0 left, 1 right) ahead for a node-ahead flag (the `Direction`).
inline int vpHeightEvalNodeAhead(int32_t i32Direction)
{
    return i32Direction == 0 ? 1 : 0;
}
/// The segment can be driven onto from the node, one of its ends.
bool vpHeightEvalLeavesNode(const PLSegment& successor,
                            const zel::nav::middleware::interface::types::routing::GlobalIntersectionId& node);
/// The segment can be driven from into the node.
bool vpHeightEvalEntersNode(const PLSegment& successor,
                            const zel::nav::middleware::interface::types::routing::GlobalIntersectionId& node);
/// The node-ahead flag of a successor entered at the node: 0 when the node is its left node.
int32_t vpHeightEvalEnteredDirection(const PLSegment& successor,
                                     const zel::nav::middleware::interface::types::routing::GlobalIntersectionId& node);
