// Slope-data evaluator: the cycle, one candidate per road, the ranking and the promotion.
#include "zel/pos/vp/pl/slopedataeval.h"

#include <algorithm>
#include <cmath>

#include "utlist.h"
#include "zel/pos/vp/vperrorhandling.h"
#include "zel/pos/vp/vpplsegment.h"
#include "zel/pos/vp/vptexts.h"

using zel::nav::middleware::interface::types::routing::GlobalIntersectionId;

namespace {


// Runs the evaluation cycle: the candidate list is reduced to one candidate per separate road,
// these extend the map height paths while the measured profile takes a step of its own, and the
// deciders then work on both. Once a decision stands and nothing holds it, the paths are ranked by
// weight and the first suitable candidate on a top path goes to the head of the list. Paths and
// profile share ring positions, so they have to be restarted and cleared together. With fewer than
// two roads there is nothing to compare and the collected state is dropped.
constexpr int32_t kPromoteProbability = 1000;
constexpr int32_t kPromoteHeadingDiff = 30000;   // millidegrees: the decision is dropped
constexpr int32_t kMismatchHeadingDiff = 18000;  // millidegrees
constexpr uint32_t kMismatchDistance = 2000;     // cm from the dead-reckoned position

// Slot types of the candidates that stand for a road.
bool isRoadSlotType(uint32_t ui32Type)
{
    // This is an inclusive range over the slot type values, so it depends on their numeric order:
    // a type inserted between the two ends counts as a road as well.
    return ui32Type >= SLOT_SLOTTMP && ui32Type <= SLOT_XFER_P1;
}

bool isListed(const std::vector<const PLOutCandidate*>& list, const VPDBId& id)
{
    return std::any_of(list.begin(), list.end(), [&](const PLOutCandidate* c) { return c->segmentID == id; });
}

bool isListedWith(const std::vector<const PLOutCandidate*>& list, const VPDBId& id, int32_t i32Direction)
{
    return std::any_of(list.begin(), list.end(),
                       [&](const PLOutCandidate* c) { return c->segmentID == id && c->Direction == i32Direction; });
}

}  // namespace

int32_t SlopeDataEval::evaluate(PL* pPL, utList_o* hPOCandidates)
{
    // Without a list the cycle counts as empty, not as failed: the two flags are lowered, while
    // the paths, the profile and a pending decision stay for the next call.
    if (pPL == nullptr || hPOCandidates == nullptr) {
        m_bResult = false;
        m_bMismatch = false;
        return 0;
    }
    PLHeightEvalContext context(pPL, hPOCandidates);
    return evaluate(context);
}

int32_t SlopeDataEval::evaluate(IHeightEvalContext& context)
{
    m_bResult = false;
    m_bMismatch = false;
    m_bExceptionalSeen = false;
    m_bElevatedAmbiguity = context.hasLevelChangeCandidate();
    followElevatedAmbiguity();

    Candidates roads;
    const int32_t i32Status = collectRoadCandidates(context, roads);
    // A failed read ends the cycle before the paths and the profile are touched, so both keep the
    // same number of steps.
    if (i32Status < 0) {
        return i32Status;
    }
    // This has to follow the collection, which marks the entries in use. Run before it, the sweep
    // would find the marks lowered by the previous sweep and erase the whole cache.
    sweepNeighbourCache();

    if (roads.size() < 2) {
        clearEntries();
        m_Profile.clear();
        m_NeighbourCache.clear();
        m_Ranking.clear();
        clearDecisions();
        return 0;
    }

    // The order matters. A restart cuts the paths down to their latest sample and must come before
    // the new samples are added. The elevation type is held last because it needs the new path
    // sample and the profile's step distance at the same ring position.
    trackLinkType1(context);
    updatePaths(roads);
    m_Profile.addCycle(roads.size(), context.pressure(), context.stepDistance());
    holdElevationType();

    const bool bExchanged = context.isBestCandExchanged();
    if (!settleDecisions(bExchanged)) {
        return 0;
    }
    if (!bExchanged) {
        (void)decideElevationClass(context);
        if (m_bLinkType1Seen) {
            (void)decideProfileMatch(context);
        }
    }

    if (!m_bProfileMatchDecided && !m_bElevationClassDecided) {
        return 0;
    }
    // Returning here leaves the decision flags up, so the decision can still be used in a later
    // cycle when the ambiguity is gone, provided settleDecisions has not dropped it by then.
    if (m_i32ElevatedState == 1) {
        return 0;  // the elevated-road evaluator's ambiguity holds the decision
    }
    rankPaths();
    if (!context.isBestCandExchanged()) {
        (void)promoteBestWeighted(context);
    }
    m_bProfileMatchDecided = false;
    m_bElevationClassDecided = false;
    return 0;
}

void SlopeDataEval::followElevatedAmbiguity()
{
    if (m_i32ElevatedState == 0) {
        if (m_bElevatedAmbiguity) {
            m_i32ElevatedState = 1;
        }
    } else if (!m_bElevatedAmbiguity) {
        // The reach sets are emptied on leaving the state, so the next ambiguity starts its
        // network searches without results from an earlier place.
        m_ElevatedReach.clear();
        m_PlainReach.clear();
        m_i32ElevatedState = 0;
    }
}

void SlopeDataEval::trackLinkType1(IHeightEvalContext& context)
{
    utList_o* hList = context.candidates();
    const int32_t n = vpHeightEvalCandidateCount(hList);
    const bool bLinkType1Before = m_bLinkType1Seen;
    m_bLinkType1Seen = false;
    for (int32_t i = 1; i <= n && !m_bLinkType1Seen; ++i) {
        const PLOutCandidate* c = vpHeightEvalCandidate(hList, i);
        m_bLinkType1Seen = c != nullptr && c->segmentID.isValid() && c->segment != nullptr && c->segment->isType1 != 0;
    }
    // Only the change from no such link to one restarts the paths. While the vehicle stays among
    // such links, the history keeps growing.
    if (m_bLinkType1Seen && !bLinkType1Before) {
        restartPaths();
        m_Profile.restart();
    }
}

bool SlopeDataEval::settleDecisions(bool bExchanged)
{
    if (m_Paths.size() <= 1) {
        clearEntries();
        m_Profile.clear();
        clearDecisions();
        return !bExchanged;
    }
    // With winners present the cycle goes on even after an exchange by the map matcher: evaluate
    // then skips the deciders and the promotion, but a decision left from an earlier cycle is
    // still ranked and used up.
    if (!m_Winners.empty()) {
        return true;
    }
    if (m_bProfileMatchDecided || m_bElevationClassDecided) {
        clearDecisions();
    }
    return !bExchanged;
}

// The constructor relies on this method for the first values of the plain members, which have no
// initialisers in the class. A new member of that kind must be set here or in clearEntries.
void SlopeDataEval::reset()
{
    clearEntries();
    m_i32PathCounter = 0;
    m_Profile.clearAll();
    m_i32WinStreak = 0;
    m_i32LastWinner = -1;
    m_Ranking.clear();
    m_bProfileMatchDecided = false;
    m_bElevationClassDecided = false;
    m_bLinkType1Seen = false;
    m_NeighbourCache.clear();
    m_i32ElevatedState = 0;
    m_ElevatedReach.clear();
    m_PlainReach.clear();
    m_i32RunCycles = 0;
    m_dRunDistance = 0.0;
    m_ui8RunKind = 0;
    m_dWindowDistance = 0.0;
    m_dMeasuredSlope = 0.0;
    m_bResult = false;
    m_bMismatch = false;
    m_bDecisionMark = false;
    m_bExceptionalSeen = false;
    m_bElevatedAmbiguity = false;
}

// A sample count of zero makes the next updatePaths start new paths from the road candidates. The
// profile is not touched, so callers that drop the history for good clear it too.
void SlopeDataEval::clearEntries()
{
    m_Paths.clear();
    m_i32SampleCount = 0;
    m_i32Cursor = 0;
    m_Winners.clear();
}

void SlopeDataEval::clearDecisions()
{
    m_bProfileMatchDecided = false;
    m_bElevationClassDecided = false;
    m_i32RunCycles = 0;
    m_dRunDistance = 0.0;
}

bool SlopeDataEval::isActive() const
{
    if (m_i32ElevatedState == 1 || m_bMismatch || m_bDecisionMark) {
        return true;
    }
    return m_Winners.size() >= 2 && (m_bProfileMatchDecided || m_bElevationClassDecided);
}

// Goes through the list in order, so the first candidate on a link stands for it. A link that
// joins an already listed road is kept aside as a follower and is not returned. Followers are not
// tested for connections themselves: if B joins A and C joins only B, the result holds A and C.
// Off the road or with an empty list, roads stays empty and evaluate clears its state.
int32_t SlopeDataEval::collectRoadCandidates(IHeightEvalContext& context, Candidates& roads)
{
    utList_o* hList = context.candidates();
    const int32_t n = hList != nullptr ? utListSize(hList) : 0;
    if (!context.isOnRoad() || n < 1) {
        return 0;
    }
    Candidates followers;
    for (int32_t i = 1; i <= std::min(n, VP_HEIGHT_EVAL_CANDIDATES); ++i) {
        void* pItem = nullptr;
        const int32_t i32Result = utListGetItem(hList, i, &pItem);
        if (i32Result < 0) {
            return VP_ERR_TRACE(context.errors(), i32Result, VP_TXT_GET_ITEM_FAILED);
        }
        const auto* c = static_cast<const PLOutCandidate*>(pItem);
        if (c == nullptr || !c->segmentID.isValid()) {
            continue;
        }
        // A road candidate needs a segment: its links and heights come from it.
        if (c->segment != nullptr && isRoadSlotType(c->slot.slotType) && !isListed(roads, c->segmentID) &&
            !isListed(followers, c->segmentID)) {
            (isConnectedToListed(roads, c->segment, c->Direction) ? followers : roads).push_back(c);
        }
        // The first candidate on a segment with attr24 set raises the mismatch flag for this
        // cycle, whatever its slot type, and with it isActive.
        if (c->segment != nullptr && !m_bExceptionalSeen && c->segment->attr24 != 0) {
            m_bExceptionalSeen = true;
            m_bMismatch = true;
        }
    }
    return 0;
}

// The neighbour lists are taken from the segment the first time its link appears and reused while
// the link stays in use. The returned reference survives later insertions, as map elements do not
// move, but not the sweep of its entry.
NeighbourCacheEntry& SlopeDataEval::neighbourEntry(const PLSegment& segment)
{
    const VPDBId id = vpHeightEvalSegmentId(segment);
    auto it = m_NeighbourCache.find(id);
    if (it == m_NeighbourCache.end()) {
        NeighbourCacheEntry entry;
        entry.node1Neighbours = segment.succInfo[PL_NODE_LEFT];
        entry.node2Neighbours = segment.succInfo[PL_NODE_RIGHT];
        it = m_NeighbourCache.emplace(id, std::move(entry)).first;
    }
    it->second.used = true;
    return it->second;
}

void SlopeDataEval::sweepNeighbourCache()
{
    for (auto it = m_NeighbourCache.begin(); it != m_NeighbourCache.end();) {
        if (!it->second.used) {
            it = m_NeighbourCache.erase(it);
        } else {
            it->second.used = false;
            ++it;
        }
    }
}

// Tests whether the traffic of a listed candidate can flow into this segment or out of it. In
// direction 0 the left node lies behind and the right node ahead; direction 1 swaps them. The
// neighbour must be passable the right way and its candidate must travel that way, so two roads
// that merely touch at a node stay separate.
bool SlopeDataEval::isConnectedToListed(const Candidates& roads, const PLSegment* pSegment, int32_t i32Direction)
{
    if (pSegment == nullptr || (i32Direction != 0 && i32Direction != 1)) {
        return false;
    }
    const NeighbourCacheEntry& entry = neighbourEntry(*pSegment);
    const VPDBId own = vpHeightEvalSegmentId(*pSegment);
    const bool bForward = i32Direction == 0;
    const GlobalIntersectionId& behind = pSegment->nodeId[bForward ? PL_NODE_LEFT : PL_NODE_RIGHT];
    const GlobalIntersectionId& ahead = pSegment->nodeId[bForward ? PL_NODE_RIGHT : PL_NODE_LEFT];
    const SuccessorInfoList& behindLinks = bForward ? entry.node1Neighbours : entry.node2Neighbours;
    const SuccessorInfoList& aheadLinks = bForward ? entry.node2Neighbours : entry.node1Neighbours;
    for (const SuccessorInfo& r : behindLinks) {
        if (r.linkId == own) {
            continue;
        }
        // A listed link that leads into the node behind the vehicle.
        if ((r.node2Id == behind && r.passableFromNode1 != 0 && isListedWith(roads, r.linkId, 0)) ||
            (r.node1Id == behind && r.passableFromNode2 != 0 && isListedWith(roads, r.linkId, 1))) {
            return true;
        }
    }
    for (const SuccessorInfo& r : aheadLinks) {
        if (r.linkId == own) {
            continue;
        }
        // A listed link that leaves the node ahead.
        if ((r.node1Id == ahead && r.passableFromNode1 != 0 && isListedWith(roads, r.linkId, 0)) ||
            (r.node2Id == ahead && r.passableFromNode2 != 0 && isListedWith(roads, r.linkId, 1))) {
            return true;
        }
    }
    return false;
}

void SlopeDataEval::rankPaths()
{
    m_Ranking.clear();
    if (!m_bProfileMatchDecided && !m_bElevationClassDecided) {
        return;
    }
    for (size_t i = 0; i < m_Paths.size(); ++i) {
        const SlopeRankEntry entry{static_cast<int32_t>(i), m_Paths[i].weight};
        // Inserting behind equal weights keeps the ranking ascending and ties in path order:
        // weights 0.2, 0.8, 0.2 give the paths 0, 2, 1. The entries hold positions in m_Paths, so
        // the ranking is stale as soon as a path is added or removed.
        const auto at = std::upper_bound(m_Ranking.begin(), m_Ranking.end(), entry,
                                         [](const SlopeRankEntry& a, const SlopeRankEntry& b) {
                                             return a.weight < b.weight;
                                         });
        m_Ranking.insert(at, entry);
    }
}

int SlopeDataEval::promoteBestWeighted(IHeightEvalContext& context)
{
    if (m_Ranking.empty()) {
        return 0;
    }
    utList_o* hList = context.candidates();
    const int32_t n = vpHeightEvalCandidateCount(hList);
    const double dTop = m_Ranking.back().weight;
    const int32_t c = latestIndex();
    for (int32_t i = 1; i <= n; ++i) {
        const PLOutCandidate* pCand = vpHeightEvalCandidate(hList, i);
        if (pCand == nullptr) {
            continue;
        }
        // A candidate this far off the heading is passed over and the decision dropped, yet the
        // loop goes on, so a later candidate can still be promoted in this cycle.
        if (vpHeightEvalHeadingDiff(*pCand) >= kPromoteHeadingDiff) {
            m_bProfileMatchDecided = false;
            m_bElevationClassDecided = false;
            continue;
        }
        if (pCand->Probability <= kPromoteProbability || pCand->segment == nullptr) {
            continue;
        }
        bool bTop = false;
        for (const SlopeRankEntry& entry : m_Ranking) {
            const SlopePath& path = m_Paths[static_cast<size_t>(entry.pathIndex)];
            if (c < 0 || c >= static_cast<int32_t>(path.samples.size())) {
                continue;
            }
            // The path sample is a copy taken earlier in the cycle, so the candidate is recognised
            // by probability and slot id, not by its address.
            const PLOutCandidate& taken = path.samples[static_cast<size_t>(c)].candidate;
            if (taken.Probability == pCand->Probability && taken.slot.slotId == pCand->slot.slotId) {
                bTop = std::fabs(entry.weight - dTop) <= VP_HEIGHT_EVAL_EPSILON;
                break;
            }
        }
        if (!bTop) {
            continue;
        }
        checkPromotedCandidate(context, *pCand);
        int iResult = 0;
        // The candidate at position 1 already leads. Nothing is moved, but it counts as a
        // promotion just the same.
        if (i > 1) {
            iResult = exchangeWithBest(context, i);
        }
        // Marked once the candidate leads the list.
        if (iResult >= 0) {
            m_bResult = true;
            context.setBestCandExchanged(true);
        }
        return iResult;
    }
    return 0;
}

// This only raises a flag and does not stop the promotion. A heading difference of 20000
// millidegrees is below the 30000 that rules a candidate out but above 18000, so the candidate is
// promoted and marked as a mismatch.
void SlopeDataEval::checkPromotedCandidate(IHeightEvalContext& context, const PLOutCandidate& candidate)
{
    if (vpHeightEvalHeadingDiff(candidate) > kMismatchHeadingDiff ||
        vpHeightEvalDistanceToDR(context, candidate) > kMismatchDistance) {
        m_bMismatch = true;
    }
}

int SlopeDataEval::exchangeWithBest(IHeightEvalContext& context, int32_t i32Index)
{
    return vpHeightEvalMoveToHead(context, i32Index);
}
