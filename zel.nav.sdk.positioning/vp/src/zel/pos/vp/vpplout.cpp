// PLOutCandidate: the empty entry, the order of the candidate list, its initialisation and the
// refill of an entry from a slot of the pool.
#include "zel/pos/vp/vpplout.h"

#include <atomic>

#include "utlist.h"
#include "zel/pos/vp/geometry/vpgeometry.h"
#include "zel/pos/vp/pl/vpplevaluators.h"
#include "zel/pos/vp/vpfl.h"
#include "zel/pos/vp/vperrorhandling.h"
#include "zel/pos/vp/vppl.h"
#include "zel/pos/vp/records/vpplfldata.h"
#include "zel/pos/vp/vpplitems.h"
#include "zel/pos/vp/vpplpool.h"
#include "zel/pos/vp/vpplsegment.h"
#include "zel/pos/vp/vpplslotupdate.h"
#include "zel/pos/vp/vptexts.h"

// Maintains the ranked candidate list of the PL. vpPOCandListInit empties the entries and loads
// the FL values of the record; each rated slot offered to vpPLCandidateOfferSlot may then refill
// the last entry, which is reinserted in the order of vpPLCandidateCompare. The two hooks pass the
// list on to the map-error, slope and elevated-road evaluators. The offer path relies on
// lastCandProb matching the probability of entry 30, because it rejects slots on that value
// without reading the list.
void vpPLOutCandidateInit(PLOutCandidate* pCandidate)
{
    pCandidate->state = 0;
    pCandidate->travelValue = 2;
    pCandidate->segmentID = VPDBId();
    pCandidate->position[0] = pCandidate->position[1] = 0;
    pCandidate->outputPosition[0] = pCandidate->outputPosition[1] = 0;
    pCandidate->DistFromLeftNode = VP_INVALID_VALUE;
    pCandidate->HeadingFromSegment = VP_INVALID_VALUE;
    pCandidate->HeadingFromFL = VP_INVALID_VALUE;
    pCandidate->speedFromFL = VP_INVALID_VALUE;
    pCandidate->DistanceFromFL = VP_INVALID_VALUE;
    pCandidate->distToSegmentEnd = VP_INVALID_VALUE;
    pCandidate->distFromSegmentStart = VP_INVALID_VALUE;
    pCandidate->Direction = 2;
    // Sorts an empty entry behind one with probability 0 or more, and marks it as unrated for the
    // test in vpPOCandListInit.
    pCandidate->Probability = -1;
    pCandidate->reverse = 0;
    pCandidate->segment = nullptr;
    pCandidate->slotKind = 0;
    pCandidate->spare = 0;
    pCandidate->drPosValid = 0;
}

namespace {

// The pointer is not owned: an installed observer has to outlive its installation and any call
// still running on it, since the atomic covers the pointer alone.
std::atomic<IPLEvaluatorCallObserver*> g_pEvaluatorObserver{nullptr};


int32_t segmentProb(const PLOutCandidate* c)
{
    return c->segment != nullptr ? c->segment->probSum : 0;
}

int32_t slotKindOf(uint32_t type)
{
    if (type == SLOT_SLOT) {
        return 1;
    }
    return type == SLOT_XFERFOR || type == SLOT_XFER_P1 || type == SLOT_XFER_P2 ? 2 : 0;
}

}  // namespace

int vpPLCandidateCompare(const void* pA, const void* pB)
{
    const auto* a = static_cast<const PLOutCandidate*>(pA);
    const auto* b = static_cast<const PLOutCandidate*>(pB);
    if (a->Probability != b->Probability) {
        return a->Probability > b->Probability ? 1 : -1;
    }
    // A tie stays undecided at 0 when either candidate lacks a segment, even if the other one has
    // a positive probSum.
    if (a->segment != nullptr && b->segment != nullptr) {
        const int32_t pa = segmentProb(a);
        const int32_t pb = segmentProb(b);
        return pa > pb ? 1 : (pa < pb ? -1 : 0);
    }
    return 0;
}

int vpPOCandListInit(PL* pPL, const PLFLData* pData)
{
    utErrList_o* hErr = pPL->utilities.hErrList;
    for (int32_t i = 1; i <= PL_CANDIDATE_COUNT; ++i) {
        PLOutCandidate* c = vpplListCandidateAt(pPL->hPOCandidates, i);
        if (c == nullptr) {
            return VP_ERR_FAIL(hErr, VP_ERR_VALUE, "utListGetItem failed");
        }
        vpPLOutCandidateInit(c);
        // Each FL value counts only with its own valid flag; otherwise the entry carries
        // VP_INVALID_VALUE instead of the number in the record.
        c->HeadingFromFL = pData->drHdgValid != 0 ? pData->drHdg : VP_INVALID_VALUE;
        c->speedFromFL = pData->speedValid != 0 ? pData->speed : VP_INVALID_VALUE;
        c->DistanceFromFL = pData->distValid != 0 ? pData->dist : VP_INVALID_VALUE;
        c->reverse = pData->reverse;
        if (pData->drPosValid != 0) {
            if (c->Probability < 0) {
                c->position[0] = pData->drPosCopy[0];
                c->position[1] = pData->drPosCopy[1];
            }
            c->drPosValid = 1;
        } else {
            c->drPosValid = 0;
        }
        c->outputPosition[0] = c->position[0];
        c->outputPosition[1] = c->position[1];
    }
    return 0;
}

// Overwrites the fields that depend on the match; FL heading, speed, distance, reverse and
// drPosValid stay as vpPOCandListInit left them, so a recycled entry still carries the cycle's
// values. The context must supply candSegment or segment, because the chosen one is dereferenced
// at once.
void vpPLOutCandidateFill(PLOutCandidate* pCandidate, const PLSlot* pSlot, const SlotUpdateCtx* pCtx)
{
    PLOutCandidate* c = pCandidate;
    PLSegment* s = pCtx->candSegment != nullptr ? pCtx->candSegment : pCtx->segment;
    c->state = 1;
    c->segment = s;
    c->segmentID = VPDBId(s->linkId);
    c->segmentLength = s->length;
    c->position[0] = c->outputPosition[0] = pCtx->position[0];
    c->position[1] = c->outputPosition[1] = pCtx->position[1];
    c->DistFromLeftNode = pCtx->bestDist;
    c->HeadingFromSegment = pCtx->bestHeading;
    c->Direction = pCtx->candDirection;
    c->Probability = pSlot->probability;
    c->slotKind = slotKindOf(pSlot->slotType);
    c->slot = *pSlot;
    // Direction 0 runs away from the left node, direction 1 towards it. With length 1000 and
    // DistFromLeftNode 300, direction 0 gives 700 to the end and 300 from the start, direction 1
    // gives 300 and 700; any other direction leaves both invalid.
    c->distToSegmentEnd = c->Direction == 0 ? s->length - c->DistFromLeftNode
                                            : (c->Direction == 1 ? c->DistFromLeftNode : VP_INVALID_VALUE);
    c->distFromSegmentStart = c->Direction == 0 ? c->DistFromLeftNode
                                                : (c->Direction == 1 ? s->length - c->DistFromLeftNode : VP_INVALID_VALUE);
    c->travelValue = 2;
}

int vpPLCandidateOfferSlot(PL* pPL, const PLSlot* pSlot, const SlotUpdateCtx* pCtx)
{
    // An equal probability is turned away too, so the entry already listed wins the tie.
    if (pSlot->probability <= pPL->lastCandProb) {
        return 0;
    }
    utErrList_o* hErr = pPL->utilities.hErrList;
    void* pItem = nullptr;
    // The entry has to leave the list before its fields change, since its place depends on them;
    // reusing it keeps the list at 30 entries.
    int32_t i32Result = utListRemoveItem(pPL->hPOCandidates, PL_CANDIDATE_COUNT, &pItem);
    if (i32Result < 0) {
        return VP_ERR_TRACE(hErr, i32Result, "utListRemoveItem failed");
    }
    auto* c = static_cast<PLOutCandidate*>(pItem);
    vpPLOutCandidateFill(c, pSlot, pCtx);
    i32Result = vpInsertInOrderedList(hErr, c, pPL->hPOCandidates, vpPLCandidateCompare);
    if (i32Result < 0) {
        return VP_ERR_TRACE(hErr, i32Result, "vpInsertInOrderedList failed");
    }
    // The new entry may land anywhere, so the threshold is read back from the list: with 120 and
    // 100 in the last two places, a slot of 150 pushes out 100 and the threshold becomes 120.
    const PLOutCandidate* last = vpplListCandidateAt(pPL->hPOCandidates, PL_CANDIDATE_COUNT);
    pPL->lastCandProb = last != nullptr ? last->Probability : -1;
    return 0;
}

void vpPLSetEvaluatorCallObserver(IPLEvaluatorCallObserver* pObserver)
{
    g_pEvaluatorObserver.store(pObserver);
}

void vpPLNotifyEvaluatorCall(const char* pszOperation, uint32_t ui32Value)
{
    // One load serves both the null test and the call, so a concurrent uninstall cannot turn the
    // pointer null in between.
    if (IPLEvaluatorCallObserver* pObserver = g_pEvaluatorObserver.load()) {
        pObserver->onEvaluatorCall(pszOperation, ui32Value);
    }
}

int vpPLWindowHook(PL* pPL)
{
    if (pPL->hPOCandidates == nullptr) {
        return VP_ERR_FAIL(pPL->utilities.hErrList, VP_ERR_VALUE, VP_TXT_NO_CANDIDATES);
    }
    if (utListSize(pPL->hPOCandidates) <= 0) {
        return 0;
    }
    vpPLNotifyEvaluatorCall("window", 0);
    return vpPLMapErrorEval().update(pPL, pPL->hPOCandidates);
}

int vpPLEvaluatorHook(PL* pPL)
{
    // Cleared ahead of the early returns, so a flag from an earlier call does not survive one that
    // runs no evaluator.
    pPL->candidateExchanged = 0;
    if (pPL->hPOCandidates == nullptr) {
        return VP_ERR_FAIL(pPL->utilities.hErrList, VP_ERR_VALUE, VP_TXT_NO_CANDIDATES);
    }
    FL* hFL = pPL->flCallBacks.hFL;
    if (hFL == nullptr) {
        return 0;
    }
    const int32_t n = utListSize(pPL->hPOCandidates);
    if (n < 0) {
        return VP_ERR_TRACE(pPL->utilities.hErrList, n, "utListSize Failed");
    }
    if (n == 0) {
        return 0;
    }
    // The evaluators' own statuses do not fail the step.
    vpPLNotifyEvaluatorCall("mapErrorState", pPL->candidateExchanged);
    (void)vpPLMapErrorStateEval().evaluate(pPL, pPL->hPOCandidates);
    if (hFL->kf.pressure.isAvailable() == 0) {
        return 0;
    }
    vpPLNotifyEvaluatorCall("slope", 0);
    (void)vpPLSlopeDataEval().evaluate(pPL, pPL->hPOCandidates);
    vpPLNotifyEvaluatorCall("elevatedRoad", 0);
    (void)vpPLElevatedRoadEval().evaluate(pPL, pPL->hPOCandidates);
    return 0;
}
