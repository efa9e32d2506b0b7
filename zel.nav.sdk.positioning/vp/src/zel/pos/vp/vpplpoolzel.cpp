// The segment pool after a position was set: every evaluated segment gets one slot at its DR
// match, and the candidate list is rebuilt from those matches.
#include "zel/pos/vp/vpplpool.h"

#include "utlist.h"
#include "zel/pos/vp/geometry/vpgeometry.h"
#include "zel/pos/vp/vperrorhandling.h"
#include "zel/pos/vp/vppl.h"
#include "zel/pos/vp/vpplitems.h"
#include "zel/pos/vp/vpplout.h"
#include "zel/pos/vp/vpplsegment.h"

namespace {

// Restarts the probability state around a newly set position. A first pass over the L pool
// replaces the slots and transfers of each matched segment by a single slot; a second pass offers
// the same matches to a freshly initialised candidate list. The passes must stay in this order,
// since the first may halve the DR rating that the second reads. The candidate mass collected on
// the way then becomes the new total, so that the next cycle continues from consistent sums.
constexpr int32_t kFarFromMatch = 3500;  // cm
constexpr int32_t kSlowSpeed = 700;      // cm/s
// Candidates carry the DR rating times 100 / 1024, so a rating of 60000 becomes 5859; the end of
// the replacement converts the sum back for `prevCandProbSum`.
constexpr int32_t kCandidateScale = 100;
// Tests the sign of a scaled probability through one bit: it is set for negative values down to
// -2^21 and clear for values from 0 up to 2^21 - 1.
constexpr uint32_t kNegativeBit = 1u << 21;

// Any value other than left-to-right is answered as right-to-left, so the caller has to rule out
// an undecided direction first.
bool mayDrive(const PLSegment* s, int32_t d)
{
    return (d == VP_LEFT_TO_RIGHT ? s->allowedLeftToRight : s->allowedRightToLeft) != 0;
}

// Distance (cm) of the position {lon, lat} from the segment's DR match.
int32_t distanceToMatch(const int32_t* pPos, const PLSegPosEval& e)
{
    // The two inputs have opposite orders, {lon, lat} for the position and {lat, lon} for the
    // match; both are brought to latitude first here.
    const VPFixedLatLon_t a{pPos[1], pPos[0]};
    const VPFixedLatLon_t b{e.projectedPoint[0], e.projectedPoint[1]};
    return vpGeoDistanceLatLon(&a, &b);
}

// Step 3: the one slot of a segment at its DR match.
int replaceSlots(PL* pPL, PLSegment* s, int32_t R, const int32_t* P)
{
    utErrList_o* hErr = pPL->utilities.hErrList;
    PLSegPosEval& e = s->drEvalRecord;
    int iResult = vpPLSegClearProbItems(s, pPL, 0);
    if (iResult < 0) {
        return iResult;
    }
    const int32_t d = e.m_BestTravelDir;
    const int32_t start = vpPLSlotStartDist(e.m_DistPosFromLeftNode, d, pPL->slotLength, s->length);
    int32_t p = e.m_ProbSegmentPPoint;
    const bool bDirection = d == VP_LEFT_TO_RIGHT || d == VP_RIGHT_TO_LEFT;
    // Against the permitted direction a road with more than one lane keeps half its rating. The
    // value is written back so that `offerMatch` uses the same one: 60000 becomes 30000 in both
    // places.
    if (bDirection && !mayDrive(s, d) && vpPLSegGetLaneCount(s) > 1) {
        p /= 2;
        e.m_ProbSegmentPPoint = p;
    }
    const int32_t o = distanceToMatch(P, e);
    PLSlot* pSlot = nullptr;
    // If the reference segment lies within 35 m but this match is further than that from the set
    // position, the slot gets the smallest positive probability, 1, and stays alive without
    // weight.
    iResult = vpPLSlotCreate(pPL->utilities.hMem, &pSlot, R <= kFarFromMatch && p > 0 && o > kFarFromMatch ? 1 : p,
                             start, SLOT_SLOTTMP);
    if (iResult < 0) {
        return VP_ERR_TRACE(hErr, iResult, "vpPLSlotCreate failed");
    }
    // The direction doubles as the list index, so it is checked before use. The list owns the slot
    // after a successful insertion; otherwise it is destroyed here and the segment stays without
    // one.
    const int32_t i32Result = bDirection ? utListInsertHandle(s->slotList[d], 1, pSlot) : -1;
    if (i32Result < 0) {
        (void)vpPLSlotDestroy(pPL->utilities.hMem, pSlot);
        // A match without a driving direction has no list: the segment stays empty.
        (void)VP_ERR_SET(hErr, UT_ERR_SEV_ERROR, VP_ERR_VALUE, "utListInsertHandle Failed");
    }
    return 0;
}

// Step 4 for one segment: the candidate of its DR match; S collects the candidate mass.
int offerMatch(PL* pPL, PLSegment* s, bool bKeep, const int32_t* P, int32_t* pS)
{
    utErrList_o* hErr = pPL->utilities.hErrList;
    void* pItem = nullptr;
    int32_t i32Result = utListRemoveItem(pPL->hPOCandidates, PL_CANDIDATE_COUNT, &pItem);
    if (i32Result < 0) {
        return VP_ERR_TRACE(hErr, i32Result, "utListRemoveItem failed");
    }
    auto* c = static_cast<PLOutCandidate*>(pItem);
    const PLSegPosEval& e = s->drEvalRecord;
    // The entry taken out was the last, so appending it again restores the order when the match
    // does not displace it.
    if (!(c->Probability < e.m_ProbSegmentPPoint)) {
        if (utListInsertHandle(pPL->hPOCandidates, -1, c) < 0) {
            (void)VP_ERR_SET(hErr, UT_ERR_SEV_WARNING, VP_ERR_VALUE, "utListInsertItem Candidate failed");
        }
        return 0;
    }
    const int32_t old = c->Probability;
    // Reorders the match to {lon, lat}, the order of P and of the candidate positions.
    const int32_t matched[2] = {e.projectedPoint[1], e.projectedPoint[0]};
    const int32_t t = static_cast<int32_t>(static_cast<int64_t>(e.m_ProbSegmentPPoint) * kCandidateScale / 1024);
    const bool bOnRoad = vpPLOnRoad(pPL->onOffRoad);
    // On the road the candidate sits at the match; off the road it sits at the set position.
    const int32_t* chosen = bOnRoad ? matched : P;
    const int32_t* pos = chosen;
    c->segmentID = VPDBId(s->linkId);
    c->DistFromLeftNode = vpPLSlotStartDist(e.m_DistPosFromLeftNode, e.m_BestTravelDir, pPL->slotLength, s->length);
    c->Direction = e.m_BestTravelDir;
    c->HeadingFromSegment = e.bestHeading;
    c->Probability = t;
    if (bKeep) {
        if ((static_cast<uint32_t>(t) & kNegativeBit) != 0) {
            c->state = 0;
            pos = P;
        } else {
            c->state = 1;
            // When states are kept, a candidate faster than 7 m/s is placed on the match even off
            // the road; at or below that speed the choice above holds.
            pos = c->speedFromFL <= kSlowSpeed ? chosen : matched;
        }
    }
    c->position[0] = c->outputPosition[0] = pos[0];
    c->position[1] = c->outputPosition[1] = pos[1];
    c->segmentLength = s->length;
    *pS += t;
    // The displaced candidate's share leaves the sum, provided both the old and the new values are
    // positive; unused entries had added nothing.
    if (old > 0 && t > 0) {
        *pS -= old;
    }
    // A far match is ranked at 1, yet S has already received its full value t, so the sum can
    // exceed the listed probabilities.
    if (distanceToMatch(P, e) > kFarFromMatch && t > 0) {
        c->Probability = 1;
    }
    c->slotKind = 1;
    c->segment = s;
    c->travelValue = 2;
    // Inserted last, because the ordering has to see the final probability, including the
    // reduction to 1.
    const int iResult = vpInsertInOrderedList(hErr, c, pPL->hPOCandidates, vpPLCandidateCompare);
    return iResult < 0 ? VP_ERR_TRACE(hErr, iResult, "vpInsertInOrderedList failed") : 0;
}

}  // namespace

int vpPLPoolDeleteSlotsAndXferAndReplaceByZEL(PL* pPL, uint8_t ui8Keep)
{
    if (pPL->lPool == nullptr) {
        return 0;
    }
    utErrList_o* hErr = pPL->utilities.hErrList;
    // Ordered longitude, latitude, as `distanceToMatch` and `offerMatch` expect.
    const int32_t P[2] = {pPL->flData.dr.i32Lon, pPL->flData.dr.i32Lat};
    const int32_t n = utListSize(pPL->lPool);
    PLSegment* ref = vpplSegmentAt(pPL->lPool, 1);
    for (int32_t i = 2; i <= n; ++i) {
        PLSegment* s = vpplSegmentAt(pPL->lPool, i);
        if (s != nullptr && ref != nullptr && s->drEvalRecord.m_ProbSegmentPPoint > 0 &&
            s->drEvalRecord.m_ProbSegmentPPoint < ref->drEvalRecord.m_ProbSegmentPPoint) {
            ref = s;
        }
    }
    const int32_t R = ref != nullptr ? ref->drEvalRecord.m_DistPosToSegment : VP_INVALID_VALUE;
    const auto matched = [](const PLSegment* s) {
        return s != nullptr && s->drEvalRecord.m_DistPosFromLeftNode != VP_INVALID_VALUE;
    };
    // The slots of all matched segments are replaced before any candidate is offered; an error
    // leaves at once, with the candidate list still the old one.
    for (int32_t i = 1; i <= n; ++i) {
        PLSegment* s = vpplSegmentAt(pPL->lPool, i);
        if (matched(s)) {
            const int iResult = replaceSlots(pPL, s, R, P);
            if (iResult < 0) {
                return iResult;
            }
        }
    }
    int iResult = vpPOCandListInit(pPL, &pPL->flData);
    if (iResult < 0) {
        return VP_ERR_TRACE(hErr, iResult, "vpPOCandListInit failed");
    }
    int32_t S = 0;
    // Only a segment with a DR match has a matched point to offer; the others' is unset.
    for (int32_t i = 1; i <= n; ++i) {
        if (PLSegment* s = vpplSegmentAt(pPL->lPool, i); matched(s)) {
            iResult = offerMatch(pPL, s, ui8Keep != 0, P, &S);
            if (iResult < 0) {
                return iResult;
            }
        }
    }
    void* pItem = nullptr;
    if (utListGetItem(pPL->hPOCandidates, 1, &pItem) < 0) {
        return VP_ERR_FAIL(hErr, VP_ERR_VALUE, "vpPLPoolDeleteSlotsAndXfer utListGetItem Cand failed");
    }
    auto* first = static_cast<PLOutCandidate*>(pItem);
    if (ui8Keep != 0) {
        // The leading candidate's state follows its final probability and overrides what
        // `offerMatch` set.
        first->state = first->Probability > 0 ? 1 : 0;
    }
    pPL->probRatio = 1.0f;
    pPL->totalProb = pPL->candProbSum = S;
    pPL->bestCandProb = first->Probability;
    // Returns the sum to the scale of the DR ratings: S = 5859 gives 59996. The product is formed
    // in 64 bits because it passes the 32-bit range once S exceeds 2097151.
    pPL->prevCandProbSum = static_cast<int32_t>(static_cast<int64_t>(S) * 1024 / kCandidateScale);
    return 0;
}
