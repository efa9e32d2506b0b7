// The map matcher's context of the height evaluators and their shared list operations.
#include "zel/pos/vp/pl/heightevalcontext.h"

#include <algorithm>
#include <cmath>

#include "utlist.h"
#include "zel/pos/vp/pl/vpplevaluators.h"
#include "zel/pos/vp/vperrorhandling.h"
#include "zel/pos/vp/vpfl.h"
#include "zel/pos/vp/vppl.h"
#include "zel/pos/vp/vpplout.h"
#include "zel/pos/vp/vpplpool.h"
#include "zel/pos/vp/vpplsegment.h"
#include "zel/pos/vp/vpplsegx.h"
#include "zel/pos/vp/vpplutil.h"

namespace {

// Connects the height evaluators to the map matcher's state and supplies the candidate list
// operations they share. The context reads the position, sensor output, flags and pool through the
// map matcher on each call and keeps no copy, so an answer reflects the moment of the call. Failed
// reads turn into neutral values such as null, 0 or an invalid record, whereas a failed reordering
// of the list is recorded and returned as an error. List indices start at 1, with the best
// candidate at the head.
const char* const kTxtRemoveFailed = "utListRemoveItem() failed";
const char* const kTxtInsertOrderedFailed = "vpInsertInOrderedList() failed";
const char* const kTxtInsertHandleFailed = "utListInsertHandle() failed";

// Puts the two removed candidates back: the probabilities exchanged again, the head at 1 and
// the candidate at its index. The list then holds what it held before the move.
void restore(utList_o* hList, PLOutCandidate* pHead, PLOutCandidate* pMoved, int32_t i32Index)
{
    // The head must go in first: the candidate's index counts from a list that contains the head,
    // so the reverse order would put it one place off. Both candidates must be out of the list on
    // entry.
    std::swap(pHead->Probability, pMoved->Probability);
    (void)utListInsertHandle(hList, 1, pHead);
    (void)utListInsertHandle(hList, i32Index, pMoved);
}

}  // namespace

HeightSensorRecord vpHeightSensorRecordChecked(const HeightSensorRecord& record)
{
    HeightSensorRecord r = record;
    // One non-finite value discards the whole sample, including its finite values, since the
    // default record has valid 0 and zeros throughout. This keeps NaN out of the running sums,
    // where it would stay.
    if (!std::isfinite(r.heightChange) || !std::isfinite(r.altitude) || !std::isfinite(r.slopeAngle) ||
        !std::isfinite(r.altitudeVariance)) {
        r = HeightSensorRecord();
    }
    return r;
}

double vpHeightStepDistanceChecked(double dDistance)
{
    return std::isfinite(dDistance) ? dDistance : 0.0;
}

utErrList_o* PLHeightEvalContext::errors()
{
    return m_pPL->utilities.hErrList;
}

bool PLHeightEvalContext::isOnRoad()
{
    return vpPLOnRoad(m_pPL->onOffRoad);
}

VPFixedLonLat_t PLHeightEvalContext::drPosition()
{
    return {m_pPL->flData.dr.i32Lon, m_pPL->flData.dr.i32Lat};
}

bool PLHeightEvalContext::isBestCandExchanged()
{
    return m_pPL->candidateExchanged != 0;
}

void PLHeightEvalContext::setBestCandExchanged(bool bValue)
{
    m_pPL->candidateExchanged = bValue ? 1 : 0;
}

HeightSensorRecord PLHeightEvalContext::pressure()
{
    HeightSensorRecord r;
    const FL* pFL = m_pPL->flCallBacks.hFL;
    // Without a filter the default record goes back, whose valid flag is 0, so the caller sees an
    // invalid sample and not a height of 0.
    if (pFL == nullptr) {
        return r;
    }
    const PressureSensorProcessor& p = pFL->kf.pressure;
    r.valid = p.ui8HeightValid;
    r.heightChange = p.dCycleHeightChangeFiltered;
    r.slopeAngle = p.dSlopeAngle;
    r.altitude = p.dHeight;
    r.altitudeVariance = p.dHeightVariance;
    return r;
}

double PLHeightEvalContext::stepDistance()
{
    int32_t i32Distance = 0;
    double dVariance = 0.0;
    // The null test comes first so that the callback is not called without a filter. A negative
    // result counts as no distance driven.
    if (m_pPL->flCallBacks.hFL == nullptr || FLGetDistanceCB(m_pPL->flCallBacks.hFL, &i32Distance, &dVariance, 0) < 0) {
        return 0.0;
    }
    return i32Distance;
}

uint64_t PLHeightEvalContext::cycleStamp()
{
    return m_pPL->cycleCounter;
}

bool PLHeightEvalContext::hasLevelChangeCandidate()
{
    return vpPLElevatedRoadEval().hasLevelChangeCandidate();
}

PLSegment* PLHeightEvalContext::findSegment(const VPDBId& id)
{
    const int iIndex = vpPoolFindPLSeg(m_pPL, m_pPL->lPool, id);
    void* pItem = nullptr;
    // An index of 0 or below means the link was not found, as list positions start at 1.
    if (iIndex <= 0 || utListTryGetItem(m_pPL->lPool, iIndex, &pItem) < 0) {
        return nullptr;
    }
    return static_cast<PLSegment*>(pItem);
}

void PLHeightEvalContext::loadSuccessors(PLSegment* pSegment, int iNode)
{
    // A node whose links cannot be loaded leaves them out of the search.
    (void)vpPLSegGetSuccessors(m_pPL, pSegment, iNode, 1);
}

int32_t vpHeightEvalCandidateCount(utList_o* hList)
{
    const int32_t n = hList != nullptr ? utListSize(hList) : 0;
    // The lower bound turns a negative size into an empty list: a size of 42 gives 30, and -1
    // gives 0.
    return std::max<int32_t>(0, std::min(n, VP_HEIGHT_EVAL_CANDIDATES));
}

PLOutCandidate* vpHeightEvalCandidate(utList_o* hList, int32_t i)
{
    void* pItem = nullptr;
    if (hList == nullptr || utListTryGetItem(hList, i, &pItem) < 0) {
        return nullptr;
    }
    return static_cast<PLOutCandidate*>(pItem);
}

PLSegment* vpHeightEvalSuccessor(IHeightEvalContext& context, const PLSegment* pSegment, int iNode, const VPDBId& link,
                                 bool bLoad)
{
    PLSegment* pFound = context.findSegment(link);
    if (pFound == nullptr && bLoad) {
        // Loading takes a segment it may change, hence the cast. The link is then looked up once
        // more and can still be missing, so callers must test for null.
        context.loadSuccessors(const_cast<PLSegment*>(pSegment), iNode);
        pFound = context.findSegment(link);
    }
    return pFound;
}

VPDBId vpHeightEvalSegmentId(const PLSegment& segment)
{
    return VPDBId(segment.linkId);
}

int32_t vpHeightEvalHeadingDiff(const PLOutCandidate& candidate)
{
    return vpplHeadingDiffAbs(candidate.HeadingFromFL, candidate.HeadingFromSegment);
}

uint32_t vpHeightEvalDistanceToDR(IHeightEvalContext& context, const PLOutCandidate& candidate)
{
    const VPFixedLonLat_t dr = context.drPosition();
    // The components are taken in the same order as in drPosition, longitude first, so that both
    // points agree.
    const VPFixedLonLat_t position{candidate.position[0], candidate.position[1]};
    return vpGeoDistanceLonLat(&dr, &position);
}

int vpHeightEvalMoveToHead(IHeightEvalContext& context, int32_t i32Index)
{
    utList_o* hList = context.candidates();
    utErrList_o* hErr = context.errors();
    void* pItem = nullptr;
    // The candidate leaves before the head, because removing the head first would shift its index
    // down by one. The index must be 2 or more, since the next removal takes whatever then stands
    // at 1 as the head.
    int32_t i32Result = utListRemoveItem(hList, i32Index, &pItem);
    if (i32Result < 0) {
        return VP_ERR_TRACE(hErr, i32Result, kTxtRemoveFailed);
    }
    auto* pMoved = static_cast<PLOutCandidate*>(pItem);
    i32Result = utListRemoveItem(hList, 1, &pItem);
    // No probability has been exchanged yet, so putting the candidate back at its index is enough
    // to undo the move.
    if (i32Result < 0) {
        (void)utListInsertHandle(hList, i32Index, pMoved);
        return VP_ERR_TRACE(hErr, i32Result, kTxtRemoveFailed);
    }
    auto* pHead = static_cast<PLOutCandidate*>(pItem);
    // The exchange comes before the ordered insertion so that the former head is sorted by its new
    // probability. With 0.6, 0.3 and 0.1 and index 3, the old head gets 0.1 and the moved
    // candidate 0.6; where higher probabilities sort first, the list ends as 0.6, 0.3, 0.1.
    std::swap(pHead->Probability, pMoved->Probability);
    i32Result = vpInsertInOrderedList(hErr, pHead, hList, vpPLCandidateCompare);
    if (i32Result < 0) {
        // The failed insertion may have left the head in the list, so it is looked for and taken
        // out; otherwise the restore would enter it twice.
        const int32_t i32Placed = utListFindHandle(hList, pHead);
        if (i32Placed > 0) {
            (void)utListRemoveItem(hList, i32Placed, &pItem);
        }
        restore(hList, pHead, pMoved, i32Index);
        return VP_ERR_TRACE(hErr, i32Result, kTxtInsertOrderedFailed);
    }
    i32Result = utListInsertHandle(hList, 1, pMoved);
    if (i32Result < 0) {
        // The former head is already back in the list at its new place here, and it has to leave
        // before the restore can count positions from a list without both candidates.
        const int32_t i32Placed = utListFindHandle(hList, pHead);
        if (i32Placed > 0) {
            (void)utListRemoveItem(hList, i32Placed, &pItem);
        }
        restore(hList, pHead, pMoved, i32Index);
        return VP_ERR_TRACE(hErr, i32Result, kTxtInsertHandleFailed);
    }
    return i32Result;
}
