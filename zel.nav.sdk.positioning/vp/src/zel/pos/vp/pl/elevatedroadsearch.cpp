// The elevated-road evaluator's network searches.
#include "zel/pos/vp/pl/elevatedroadsearch.h"

#include "zel/pos/vp/vpplsegment.h"

using zel::nav::middleware::interface::types::routing::GlobalIntersectionId;

// Answers questions about the links around one segment by walking its successor lists and the
// segment pool: which level of road can be driven onto ahead, and what can be come from behind.
// Each search consults its kept answers first, then tests the links at one node for driving
// direction, elevation and link type. The searches ahead descend recursively within a depth and
// load missing links, while those behind look one link far and only in the pool. A kept answer
// does not follow later changes of the pool; it stands until the caches are emptied here.
void ElevatedRoadCaches::clear()
{
    elevatedAhead.clear();
    groundAhead.clear();
    leadsToElevated.clear();
    notLeading.clear();
    attribute2Behind.clear();
    groundBehind.clear();
    nextLink.clear();
    nextLinkCompared.clear();
}

bool vpHeightEvalLeavesNode(const PLSegment& s, const GlobalIntersectionId& node)
{
    // Driving away from the right node means running right to left, so that direction must be
    // allowed there, and the reverse at the left node. A link with the node at both ends passes
    // with either direction allowed.
    return (s.nodeId[PL_NODE_RIGHT] == node && s.allowedRightToLeft != 0) ||
           (s.nodeId[PL_NODE_LEFT] == node && s.allowedLeftToRight != 0);
}

bool vpHeightEvalEntersNode(const PLSegment& s, const GlobalIntersectionId& node)
{
    return (s.nodeId[PL_NODE_RIGHT] == node && s.allowedLeftToRight != 0) ||
           (s.nodeId[PL_NODE_LEFT] == node && s.allowedRightToLeft != 0);
}

int32_t vpHeightEvalEnteredDirection(const PLSegment& s, const GlobalIntersectionId& node)
{
    // A node that is neither end also gives 1, so the searches call this only after
    // vpHeightEvalLeavesNode has matched the node.
    return s.nodeId[PL_NODE_LEFT] == node ? 0 : 1;
}

bool ElevatedRoadSearch::isElevatedRoadAhead(const PLSegment* pSegment, int32_t i32AheadFlag, int32_t i32Depth,
                                             bool bRecord)
{
    return isRoadAhead(Level::Elevated, pSegment, i32AheadFlag, i32Depth, bRecord);
}

bool ElevatedRoadSearch::isGroundRoadAhead(const PLSegment* pSegment, int32_t i32AheadFlag, int32_t i32Depth,
                                           bool bRecord)
{
    return isRoadAhead(Level::Ground, pSegment, i32AheadFlag, i32Depth, bRecord);
}

bool ElevatedRoadSearch::isRoadAhead(Level level, const PLSegment* pSegment, int32_t i32AheadFlag, int32_t i32Depth,
                                     bool bRecord)
{
    if (pSegment == nullptr) {
        return false;
    }
    const bool bElevated = level == Level::Elevated;
    std::set<VPDBId>& own = bElevated ? m_Caches.elevatedAhead : m_Caches.groundAhead;
    std::set<VPDBId>& twin = bElevated ? m_Caches.groundAhead : m_Caches.elevatedAhead;
    const VPDBId id = vpHeightEvalSegmentId(*pSegment);
    // A segment recorded for the other level answers no here, even if this level could be reached
    // too. With both levels ahead, the search that records first therefore decides for both until
    // the caches are cleared.
    if (m_Visited.count(id) != 0 || twin.count(id) != 0) {
        return false;
    }
    if (own.count(id) != 0) {
        return true;
    }
    const int iNode = vpHeightEvalNodeAhead(i32AheadFlag);
    const GlobalIntersectionId& node = pSegment->nodeId[iNode];
    bool bFound = false;
    bool bOther = false;
    for (const SuccessorInfo& r : pSegment->succInfo[iNode]) {
        if (r.linkId == id) {
            continue;
        }
        const PLSegment* s = vpHeightEvalSuccessor(m_Context, pSegment, iNode, r.linkId, true);
        if (s == nullptr || !vpHeightEvalLeavesNode(*s, node)) {
            continue;
        }
        const bool bSuccElevated = s->elevationType3 != 0;
        const bool bLinkType1 = s->isType1 != 0;
        // An elevated successor is a target of the elevated search whatever its link type, but a
        // ground successor is a target of the ground search only when it is not of link type 1.
        const bool bTarget = bElevated ? bSuccElevated : (!bSuccElevated && !bLinkType1);
        const bool bTwin = bElevated ? (!bSuccElevated && !bLinkType1) : (bSuccElevated && !bLinkType1);
        // Link type 1 links are looked through: for the elevated search only ground ones.
        const bool bThrough = bElevated ? (!bSuccElevated && bLinkType1) : bLinkType1;
        if (bTarget) {
            bFound = true;
            // The loop runs on after a hit, so with several targets the last one listed stays as
            // the next link. A link of the other level is noted only while no target has been
            // found.
            m_Caches.nextLink[id] = r.linkId;
        } else if (bTwin) {
            bOther = true;
            if (!bFound) {
                m_Caches.nextLink[id] = r.linkId;
            }
        } else if (bThrough && i32Depth > 1 && !bFound) {
            // The flag makes the search go on at the far end: a link entered at its left node
            // gives 0, and vpHeightEvalNodeAhead(0) is 1, its right node.
            const int32_t i32Far = vpHeightEvalEnteredDirection(*s, node);
            const Level twinLevel = bElevated ? Level::Ground : Level::Elevated;
            // Nothing is recorded for the inner link, because its answer comes from a shortened
            // depth and would be too weak for a later full search. With depth 2 one link is looked
            // through, with depth 1 none.
            bFound = isRoadAhead(level, s, i32Far, i32Depth - 1, false);
            if (!bFound && !bOther) {
                bOther = isRoadAhead(twinLevel, s, i32Far, i32Depth - 1, false);
            }
        }
    }
    if (bRecord) {
        if (bFound) {
            own.insert(id);
        } else if (bOther) {
            twin.insert(id);
        } else {
            // Neither level was found. This goes into the visited set and not into the kept
            // answers, and it stops the searches for both levels from walking this segment again
            // while the set holds it.
            m_Visited.insert(id);
        }
    }
    return bFound;
}

bool ElevatedRoadSearch::leadsToElevatedRoad(const PLSegment* pSegment, int32_t i32AheadFlag, int32_t i32Depth,
                                             bool bRecord)
{
    if (pSegment == nullptr || pSegment->isType1 != 0) {
        return false;
    }
    const VPDBId id = vpHeightEvalSegmentId(*pSegment);
    if (m_Caches.notLeading.count(id) != 0) {
        return false;
    }
    if (m_Caches.leadsToElevated.count(id) != 0) {
        return true;
    }
    const int iNode = vpHeightEvalNodeAhead(i32AheadFlag);
    const GlobalIntersectionId& node = pSegment->nodeId[iNode];
    bool bResult = false;
    for (const SuccessorInfo& r : pSegment->succInfo[iNode]) {
        if (r.linkId == id) {
            continue;
        }
        const PLSegment* s = vpHeightEvalSuccessor(m_Context, pSegment, iNode, r.linkId, true);
        if (s == nullptr || !vpHeightEvalLeavesNode(*s, node) || s->isType1 != 0) {
            continue;
        }
        // Once the answer is yes, the remaining links are still fetched but no longer descended
        // into.
        bResult = bResult || s->elevationType3 != 0;
        if (!bResult && i32Depth > 1) {
            bResult = leadsToElevatedRoad(s, vpHeightEvalEnteredDirection(*s, node), i32Depth - 1, false);
        }
    }
    // Both outcomes are kept without their depth, so a later call with another depth gets the
    // first recorded answer. Inner calls pass false to keep their shorter searches out of the
    // caches.
    if (bRecord) {
        (bResult ? m_Caches.leadsToElevated : m_Caches.notLeading).insert(id);
    }
    return bResult;
}

bool ElevatedRoadSearch::hasAttribute2LinkBehind(const PLSegment* pSegment, int32_t i32Direction)
{
    if (pSegment == nullptr) {
        return false;
    }
    const VPDBId id = vpHeightEvalSegmentId(*pSegment);
    if (m_Caches.attribute2Behind.count(id) != 0) {
        return true;
    }
    // This is the opposite end from vpHeightEvalNodeAhead: direction 0 looks behind at the left
    // node, while the searches ahead take the right one.
    const int iNode = i32Direction == 0 ? PL_NODE_LEFT : PL_NODE_RIGHT;
    const GlobalIntersectionId& node = pSegment->nodeId[iNode];
    bool bResult = false;
    for (const SuccessorInfo& r : pSegment->succInfo[iNode]) {
        if (r.linkId == id) {
            continue;
        }
        const PLSegment* s = vpHeightEvalSuccessor(m_Context, pSegment, iNode, r.linkId, false);
        if (s != nullptr && vpHeightEvalEntersNode(*s, node) && s->attr26 != 0) {
            bResult = true;
        }
    }
    // Only a yes is kept. A no can also come from a link that is not in the pool, since nothing is
    // loaded here, so it is worked out anew on the next call.
    if (bResult) {
        m_Caches.attribute2Behind.insert(id);
    }
    return bResult;
}

bool ElevatedRoadSearch::hasNoGroundLinkBehind(const PLSegment* pSegment, int32_t i32Direction)
{
    if (pSegment == nullptr) {
        return false;
    }
    const VPDBId id = vpHeightEvalSegmentId(*pSegment);
    if (m_Caches.groundBehind.count(id) != 0) {
        return false;
    }
    const int iNode = i32Direction == 0 ? PL_NODE_LEFT : PL_NODE_RIGHT;
    const GlobalIntersectionId& node = pSegment->nodeId[iNode];
    // The answer starts as yes and one counterexample turns it, so a node without other links, or
    // with links missing from the pool, gives yes. Only a null segment gives no without a look at
    // the links.
    bool bResult = true;
    for (const SuccessorInfo& r : pSegment->succInfo[iNode]) {
        if (r.linkId == id) {
            continue;
        }
        const PLSegment* s = vpHeightEvalSuccessor(m_Context, pSegment, iNode, r.linkId, false);
        if (s != nullptr && vpHeightEvalEntersNode(*s, node) && s->elevationType3 == 0 && s->isType1 == 0) {
            bResult = false;
        }
    }
    if (!bResult) {
        // The set holds the counterexamples, which is why a hit in it at the top returns false.
        m_Caches.groundBehind.insert(id);
    }
    return bResult;
}
