// The segment pools: creation and clearing, look-up from an index hint, find-or-add of links,
// sequence inheritance, forgetting a destroyed segment, ordered insertion and shared shape
// operations.
#include "zel/pos/vp/vpplpool.h"

#include <algorithm>
#include <memory>

#include "utlist.h"
#include "zel/nav/sdk/positioning/LaneMatchingType.h"
#include "zel/pos/vp/geometry/vpgeometry.h"
#include "zel/pos/vp/vperrorhandling.h"
#include "zel/pos/vp/vplistview.h"
#include "zel/pos/vp/vppl.h"
#include "zel/pos/vp/vppldatabase_nds.h"
#include "zel/pos/vp/vpplsegment.h"
#include "zel/pos/vp/vpplxslt.h"
#include "zel/pos/vp/vpsignatures.h"

namespace {

// Keeps the pools of map segments and finds them by link id. On a miss a segment is built from the
// map accessor, given a sequence number, appended to the pool list and its key counted, in that
// order, so a failed append counts nothing. Two entry points share these steps:
// vpPoolFindOrAddPLSeg works on lPool with an index hint, vpPLPoolAddPLSeg on the pool passed to
// it. List places count from 1, and 0 means not found. The remaining functions insert into ordered
// lists, destroy item ranges, reset segments for a cycle and compute positions along a segment's
// shape.
const char* const kTxtFindNull = "vpPLPoolFindSegFromIndex() fn does not accept NULL parameter";
const char* const kTxtFindOrAddNull = "pSuccLastPoolIndex() fn does not accept NULL parameter";
const char* const kTxtFindFailed = "vpPLPoolFindSegFromIndex failed";
const char* const kTxtAccessorFailed = "getSegmentAccessor failed";
const char* const kTxtInsertFailed = "utListInsertHandle failed";

PLSegment* segmentAt(const VPListView& pool, int32_t i)
{
    return static_cast<PLSegment*>(vpListViewAt(pool, i));
}

// Registered with the list by vpPLPoolCreate, which also supplies the PL as pAppData; through it,
// destroying pool items releases the segments themselves.
int destroySegment(utList_o*, utMem_o* hMem, void* pItem, void* pAppData)
{
    return vpPLSegDestroy(hMem, static_cast<PLSegment*>(pItem), static_cast<PL*>(pAppData));
}

// VPDBId(s->linkId) == id, without copying the segment's ids.
bool sameLink(const PLSegment* s, const VPDBId& id)
{
    return s->linkId.linkId.hasSameIdBytes(id.linkId) && s->linkId.domainId == id.domainId;
}

// A new segment of the link, or null with the status; the accessor is released on every path.
int createSegment(PL* pPL, const VPDBId& id, PLSegment** ppSegment, const char* pszCreateFailed)
{
    utErrList_o* hErr = pPL->utilities.hErrList;
    *ppSegment = nullptr;
    std::unique_ptr<IVPSegmentAccessor> pAccessor = vpPLGetSegmentAccessor(pPL, id);
    if (!pAccessor) {
        return VP_ERR_FAIL(hErr, VP_ERR_MAP, kTxtAccessorFailed);
    }
    const int iResult = vpPLSegCreate(pPL, pAccessor.get(), ppSegment);
    if (iResult < 0 || *ppSegment == nullptr) {
        // Two failures meet here: a negative status is traced as it is, while a success status
        // without a segment is first turned into VP_ERR_VALUE, so the caller sees a negative
        // result in both cases.
        return VP_ERR_TRACE(hErr, iResult < 0 ? iResult : VP_ERR_FAIL(hErr, VP_ERR_VALUE, pszCreateFailed),
                            pszCreateFailed);
    }
    PLSegment* s = *ppSegment;
    // The own number is set before the inheritance below, so it stands when no neighbour is found
    // in lPool.
    s->sequence = ++pPL->segmentSequence;
    // With two entries at the node, one of them the segment's own, a single neighbour remains and
    // its sequence can be continued without a choice.
    if (s->succCount[PL_NODE_LEFT] == 2) {
        vpPLSegInheritSequence(pPL, PL_NODE_LEFT, s);
    }
    // Runs after the left node and therefore wins: with a left neighbour of sequence 5 and a right
    // neighbour of sequence 9, the segment ends with 9.
    if (s->succCount[PL_NODE_RIGHT] == 2) {
        vpPLSegInheritSequence(pPL, PL_NODE_RIGHT, s);
    }
    return 0;
}

// Takes over the segment: on failure it is destroyed here and the caller must not touch it again.
// On success the list's result is returned, which vpPoolFindOrAddPLSeg keeps as the index hint.
int appendSegment(PL* pPL, utList_o* hPool, PLSegment* s)
{
    const int32_t i32Result = utListInsertHandle(hPool, -1, s);
    if (i32Result < 0) {
        (void)vpPLSegDestroy(pPL->utilities.hMem, s, pPL);
        return VP_ERR_TRACE(pPL->utilities.hErrList, i32Result, kTxtInsertFailed);
    }
    return i32Result;
}

bool sdLaneMatching()
{
    return (zel::nav::sdk::positioning::LaneMatchingType.load() & zel::nav::sdk::positioning::LANE_MATCHING_SD) != 0;
}

void countKey(PL* pPL, const PLSegment* s)
{
    (void)vpPLKeyCountAdd(&pPL->keyCount, static_cast<int16_t>(s->zKey[0]), static_cast<int16_t>(s->zKey[1]));
}

// Bisection over [lo, hi] of a non-empty list.
int insertBetween(utErrList_o* hErr, void* pItem, utList_o* hList, PLOrderFunc pfCompare, int32_t lo, int32_t hi)
{
    // Expects the list in descending order. Inserting 60 into 90, 70, 50, 30: the middle of 1 to 4
    // is place 2, 60 is below 70, so the range becomes 3 to 4; at place 3, 60 beats 50 and is
    // inserted there.
    const int32_t m = (lo + hi) / 2;
    void* pElement = nullptr;
    const int32_t i32Get = utListGetItem(hList, m, &pElement);
    if (i32Get < 0) {
        return VP_ERR_TRACE(hErr, i32Get, "utListGetItem failed");
    }
    const int c = pfCompare(pItem, pElement);
    int32_t at = 0;
    if (lo == hi) {
        // An equal item goes behind the last remaining element here, but in front of it when met
        // as the middle of a wider range, so ties do not keep their order of arrival.
        at = c > 0 ? lo : lo + 1;
    } else if (c > 0) {
        // With the middle at the lower end nothing is left before it; recursing would pass an
        // empty range ending at lo - 1.
        if (m == lo) {
            at = lo;
        } else {
            return insertBetween(hErr, pItem, hList, pfCompare, lo, m - 1);
        }
    } else if (c < 0) {
        return insertBetween(hErr, pItem, hList, pfCompare, m + 1, hi);
    } else {
        at = m;
    }
    const int32_t i32Result = utListInsertHandle(hList, at, pItem);
    return i32Result < 0 ? VP_ERR_TRACE(hErr, i32Result, kTxtInsertFailed) : 0;
}

}  // namespace

// The list gets poolUtilities for its own work, while errors are reported through the PL's general
// utilities. On failure the handle is null, which vpPLPoolDestroy and vpPLPoolClear accept as
// nothing to do.
int vpPLPoolCreate(PL* pPL, utList_o** phPool)
{
    const int32_t i32Result =
        utListCreate(phPool, &pPL->poolUtilities, 0, 0, pPL, nullptr, nullptr, nullptr, destroySegment);
    if (i32Result < 0) {
        *phPool = nullptr;
        return VP_ERR_TRACE(pPL->utilities.hErrList, i32Result, "utListCreate failed");
    }
    return 0;
}

int vpPLPoolDestroy(PL* pPL, utList_o* hPool)
{
    if (hPool == nullptr) {
        return 0;
    }
    const int32_t i32Result = utListDestroy(hPool);
    return i32Result < 0 ? VP_ERR_TRACE(pPL->utilities.hErrList, i32Result, "utListDestroy Failed") : i32Result;
}

// Destroys the segments but keeps the list, so the handle remains usable for refilling, unlike
// after vpPLPoolDestroy.
int vpPLPoolClear(PL* pPL, utList_o* hPool)
{
    utErrList_o* hErr = pPL->utilities.hErrList;
    if (hPool == nullptr) {
        return 0;
    }
    const int32_t n = utListSize(hPool);
    if (n < 0) {
        return VP_ERR_TRACE(hErr, n, "utListSize failed");
    }
    if (n == 0) {
        return 0;
    }
    const int32_t i32Result = utListDestroyItems(hPool, 1, n);
    return i32Result < 0 ? VP_ERR_TRACE(hErr, i32Result, "utListDestroyItems failed") : 0;
}

// Returns the place of the link counted from 1, 0 when it is absent, or a negative list error, so
// callers have to tell three outcomes apart.
int vpPoolFindPLSeg(PL* pPL, utList_o* hPool, const VPDBId& id)
{
    VPListView pool;
    const int32_t n = vpListViewOf(hPool, &pool);
    if (n < 0) {
        return VP_ERR_TRACE(pPL->utilities.hErrList, n, "utListFindItem failed");
    }
    for (int32_t i = 1; i <= n; ++i) {
        const PLSegment* s = segmentAt(pool, i);
        if (s != nullptr && sameLink(s, id)) {
            return i;
        }
    }
    return 0;
}

int vpPLPoolFindSegFromIndex(PL* pPL, const VPDBId& id, PLSegment** ppSegment, int32_t* pHint)
{
    if (ppSegment == nullptr || pHint == nullptr) {
        return VP_ERR_FAIL(pPL->utilities.hErrList, VP_ERR_NULL_ARG, kTxtFindNull);
    }
    *ppSegment = nullptr;
    VPListView pool;
    // A PL without a pool is treated as having an empty one, which yields a null segment and hint
    // 0 rather than an error.
    const int32_t n = pPL->lPool != nullptr ? vpListViewOf(pPL->lPool, &pool) : 0;
    if (n < 0) {
        return VP_ERR_TRACE(pPL->utilities.hErrList, n, "utListSize failed");
    }
    const int32_t hint = *pHint;
    *pHint = 0;
    // Searches from the hint down to 1, then from behind the hint up to the end. With hint 5 and 8
    // items the order is 5, 4, 3, 2, 1, 6, 7, 8. A hint past the end starts at the last item, and
    // the link id is compared at every place, so an outdated hint costs time but not correctness.
    for (int32_t i = std::min(hint, n); i >= 1; --i) {
        PLSegment* s = segmentAt(pool, i);
        if (s != nullptr && sameLink(s, id)) {
            *ppSegment = s;
            *pHint = i;
            return 0;
        }
    }
    // The lower bound of 1 covers a negative hint, for which the first loop does nothing and this
    // one searches the whole list.
    for (int32_t i = std::max(hint + 1, 1); i <= n; ++i) {
        PLSegment* s = segmentAt(pool, i);
        if (s != nullptr && sameLink(s, id)) {
            *ppSegment = s;
            *pHint = i;
            return 0;
        }
    }
    return 0;
}

int vpPoolFindOrAddPLSeg(PL* pPL, int32_t* pHint, PLSegment** ppSegment, const VPDBId& id)
{
    utErrList_o* hErr = pPL->utilities.hErrList;
    if (pHint == nullptr || ppSegment == nullptr) {
        return VP_ERR_FAIL(hErr, VP_ERR_NULL_ARG, kTxtFindOrAddNull);
    }
    int iResult = vpPLPoolFindSegFromIndex(pPL, id, ppSegment, pHint);
    if (iResult < 0) {
        return VP_ERR_TRACE(hErr, iResult, kTxtFindFailed);
    }
    // The look-up has already set the hint to the place found. On a miss both outputs are cleared,
    // and they stay so if a later step fails.
    if (*ppSegment != nullptr) {
        return 0;
    }
    PLSegment* s = nullptr;
    iResult = createSegment(pPL, id, &s, "SegCreate failed");
    if (iResult < 0) {
        return iResult;
    }
    // The status of the lane groups is dropped, so a segment without them is still added.
    if (sdLaneMatching()) {
        (void)vpPLCreateLaneGroups(pPL, s);
    }
    iResult = appendSegment(pPL, pPL->lPool, s);
    if (iResult < 0) {
        return iResult;
    }
    *pHint = iResult;
    *ppSegment = s;
    // Counted after the append has succeeded, so that the key count follows segments that are
    // really in the pool.
    countKey(pPL, s);
    return 0;
}

int32_t vpPLPoolAddPLSeg(PL* pPL, const zel::nav::middleware::interface::types::routing::GlobalLinkId& linkId,
                         void* pPoolContext)
{
    auto* hPool = static_cast<utList_o*>(pPoolContext);
    if (pPL == nullptr || hPool == nullptr) {
        return VP_ERR_FAIL(pPL != nullptr ? pPL->utilities.hErrList : nullptr, VP_ERR_NULL_ARG, "vpPLPoolAddPLSeg");
    }
    utErrList_o* hErr = pPL->utilities.hErrList;
    const VPDBId id(linkId);
    const int iFound = vpPoolFindPLSeg(pPL, hPool, id);
    if (iFound < 0) {
        // The error is traced only when the pool reports items; either way the negative status
        // goes back to the caller.
        return utListSize(hPool) > 0 ? VP_ERR_TRACE(hErr, iFound, "utListFindItem failed") : iFound;
    }
    // A link already in the pool counts as success and is not added twice; neither the key count
    // nor the segment sequence moves.
    if (iFound > 0) {
        return 0;
    }
    PLSegment* s = nullptr;
    int iResult = createSegment(pPL, id, &s, "vpPLSegCreate failed");
    if (iResult < 0) {
        return iResult;
    }
    iResult = appendSegment(pPL, hPool, s);
    if (iResult < 0) {
        return iResult;
    }
    if (sdLaneMatching()) {
        (void)vpPLCreateLaneGroups(pPL, s);
    }
    countKey(pPL, s);
    return 0;
}

// Looks for neighbours in lPool, even when the new segment is headed for another pool. Neighbours
// not found there are passed over, and with several found the last one decides.
void vpPLSegInheritSequence(PL* pPL, int iNode, PLSegment* pSegment)
{
    for (const SuccessorInfo& entry : pSegment->succInfo[iNode]) {
        // The node's list can contain the segment's own link, which must not serve as its
        // neighbour.
        if (VPDBId(pSegment->linkId) == entry.linkId) {
            continue;
        }
        PLSegment* pFound = nullptr;
        int32_t hint = 0;
        if (vpPLPoolFindSegFromIndex(pPL, entry.linkId, &pFound, &hint) >= 0 && pFound != nullptr) {
            pSegment->sequence = pFound->sequence;
        }
    }
}

// Has to run while the segment is still intact, because its GPS record and link id are read here.
// Without it the PL would keep pointers into freed memory.
void vpPLForgetSegment(PL* pPL, const PLSegment* pSegment)
{
    if (pPL->bestGPSSeg == pSegment) {
        // The probability is saved before the reference goes, since it can no longer be read from
        // the segment afterwards.
        pPL->bestGPSProbMemo = pSegment->gpsEvalRecord.m_ProbSegment;
        pPL->bestGPSSeg = nullptr;
    }
    for (PLSegment** pp : {&pPL->prevBestGPSSeg, &pPL->runnerUpGPSSeg, &pPL->onRoadBestSeg[0], &pPL->onRoadBestSeg[1],
                           &pPL->exchangeSeg[0], &pPL->exchangeSeg[1]}) {
        if (*pp == pSegment) {
            *pp = nullptr;
        }
    }
    if (pPL->prevBest.segment == pSegment) {
        pPL->prevBest.segment = nullptr;
    }
    // Matched by link id rather than by pointer, so the stored id is also cleared if it was set
    // from another object of the same link.
    if (pPL->dbId == VPDBId(pSegment->linkId)) {
        pPL->dbId = VPDBId();
    }
}

// The list must already be sorted by the same compare function, as the bisection discards half of
// the range on each result.
int vpInsertInOrderedList(utErrList_o* hErr, void* pItem, utList_o* hList, PLOrderFunc pfCompare)
{
    const int32_t n = utListSize(hList);
    if (n < 0) {
        return VP_ERR_TRACE(hErr, n, "utListSize failed");
    }
    // Handled apart because the bisection reads an element at once and needs at least one.
    if (n == 0) {
        const int32_t i32Result = utListInsertHandle(hList, -1, pItem);
        return i32Result < 0 ? VP_ERR_TRACE(hErr, i32Result, kTxtInsertFailed) : 0;
    }
    const int iResult = insertBetween(hErr, pItem, hList, pfCompare, 1, n);
    return iResult < 0 ? VP_ERR_TRACE(hErr, iResult, "vpInsert failed") : 0;
}

int vpPLListDestroyRange(utErrList_o* hErr, utList_o* hList, int32_t a, int32_t b)
{
    if (b < a) {
        return 0;
    }
    // Both ends are included: a = 3 and b = 5 destroys 3 items.
    const int32_t i32Result = utListDestroyItems(hList, a, b - a + 1);
    return i32Result < 0 ? VP_ERR_TRACE(hErr, i32Result, "utListDestroyItems failed") : 0;
}

// Moves half a slot back against the direction of travel and stops near the segment's end. With
// slot length 512 the half is 256: in direction 0, 600 gives 344 and 200 gives 1; in direction 1
// on a segment of 1000, 600 gives 856 and 800 gives 999. Other directions return d unchanged.
int32_t vpPLSlotStartDist(int32_t d, int32_t i32Direction, int32_t i32SlotLength, int32_t i32Length)
{
    const int32_t h = i32SlotLength / 2;
    if (i32Direction == 0) {
        return d < h ? 1 : d - h;
    }
    if (i32Direction == 1) {
        return i32Length - h < d ? i32Length - 1 : d + h;
    }
    return d;
}

int vpPLXferCountPositive(utErrList_o* hErr, utList_o* hXfers)
{
    if (hXfers == nullptr) {
        return 0;
    }
    const int32_t n = utListSize(hXfers);
    if (n < 0) {
        return VP_ERR_TRACE(hErr, n, "utListSize Failed");
    }
    int count = 0;
    for (int32_t i = 1; i <= n; ++i) {
        const PLXfer* x = vpPLXferAt(hXfers, i);
        // An unreadable item fails the whole count instead of being skipped, so a partial number
        // is not mistaken for the result.
        if (x == nullptr) {
            return VP_ERR_FAIL(hErr, VP_ERR_VALUE, "utListGetItem Failed");
        }
        count += x->pending.probability > 0 ? 1 : 0;
    }
    return count;
}

void vpPLSegResetCycle(PLSegment* pSegment)
{
    // The DR and the GPS record are reset alike. Distances take VP_INVALID_VALUE because 0 would
    // read as a real distance.
    for (PLSegPosEval* e : {&pSegment->drEvalRecord, &pSegment->gpsEvalRecord}) {
        e->m_ProbSegment = 0;
        e->m_ProbSegmentPos = 0;
        e->m_ProbSegmentPPoint = 0;
        e->positiveSlots = 0;
        e->m_DistPosToSegment = VP_INVALID_VALUE;
        e->m_DistPosFromLeftNode = VP_INVALID_VALUE;
        e->m_BestTravelDir = VP_INVALID_VALUE;
        e->projectedPoint[0] = 0;
        e->projectedPoint[1] = VP_INVALID_VALUE;
    }
    pSegment->drEvalRecord.index = -1;
    pSegment->gpsEvalRecord.index = -1;
    pSegment->evaluatorMark = 0;
}

int vpPLSegResetCycle_CB(utList_o*, void* pItem, void*, void*)
{
    vpPLSegResetCycle(static_cast<PLSegment*>(pItem));
    return 0;
}

// Finds the shape points around a stretch, given end distances that rise along the list. With 0,
// 100, 250, 400 and a stretch from 120 to 200, point 3 is the first beyond 120 and also the first
// reaching 200, so the result is 2 and 3. The outputs are written on success only.
int vpFindEnclosingShapePts(utErrList_o* hErr, utList_o* hSubSegs, int32_t* pStart, int32_t* pEnd, int32_t i32Lo,
                            int32_t i32Hi)
{
    VPListView subSegs;
    const int32_t n = vpListViewOf(hSubSegs, &subSegs);
    if (n < 0) {
        return VP_ERR_TRACE(hErr, n, "utListSize failed");
    }
    int32_t s = 0;
    int32_t e = 0;
    for (int32_t i = 1; i <= n; ++i) {
        const auto* p = static_cast<const PLSubSeg*>(vpListViewAt(subSegs, i));
        if (p == nullptr) {
            return VP_ERR_FAIL(hErr, VP_ERR_VALUE, "utListFindItem failed");
        }
        if (s == 0 && p->endDist > i32Lo) {
            s = i;
        }
        if (e == 0 && p->endDist >= i32Hi) {
            e = i;
        }
    }
    // Happens for an empty list, or when the lower distance is at or past the last point, such as
    // 400 in a shape ending at 400.
    if (s == 0) {
        return VP_ERR_SET(hErr, UT_ERR_SEV_ERROR, VP_ERR_VALUE, "utListFindItem() Item not found for LeftEndPt");
    }
    int32_t start = std::max(1, s - 1);
    // A stretch reaching past the last point is cut off at that point.
    if (e == 0) {
        e = n;
    }
    // A stretch of zero length on a shape point lands here: with ends 0, 100, 250 and both limits
    // 100, start and end are both 2, and the end moves to 3 so that the pair spans a piece.
    if (e == start) {
        if (start < n) {
            e = start + 1;
        } else {
            start = start - 1;
            // Reached with a single-point list, where start drops to 0 and no pair exists.
            if (start < 2) {
                return VP_ERR_SET(hErr, UT_ERR_SEV_ERROR, VP_ERR_VALUE, "vpFindEnclosingShapePts Start equal Stop");
            }
        }
    }
    *pStart = start;
    *pEnd = e;
    return 0;
}

// Interpolates between two neighbouring shape points, with i32X measured from pA and pB lying
// after it. For end distances 100 and 300, longitudes 1000 and 1400 and i32X 50, the result has
// longitude 1100 and end distance 150.
int vpFindCoordinatesAndDist(utErrList_o* hErr, const PLSubSeg* pA, const PLSubSeg* pB, int32_t i32X, PLSubSeg* pOut)
{
    const int32_t L = pB->endDist - pA->endDist;
    // Two points at the same distance would make the divisions below divide by zero.
    if (L == 0) {
        return VP_ERR_SET(hErr, UT_ERR_SEV_ERROR, VP_ERR_VALUE, "DistFromLeft or SegLength invalid");
    }
    // Clamped so that the result stays between the two points, and held in 64 bits because a
    // coordinate difference times a distance can exceed 32 bits.
    const int64_t x = std::max(0, std::min(i32X, L));
    *pOut = PLSubSeg();
    pOut->longitude = pA->longitude + static_cast<int32_t>((static_cast<int64_t>(pB->longitude) - pA->longitude) * x / L);
    pOut->latitude = pA->latitude + static_cast<int32_t>((static_cast<int64_t>(pB->latitude) - pA->latitude) * x / L);
    pOut->endDist = pA->endDist + static_cast<int32_t>(x);
    // The heading is taken over from pB and not interpolated.
    pOut->heading = pB->heading;
    return 0;
}
