// The roundabout exchange of the on-road decision: when candidate 1 falls back onto the segment
// driven before a roundabout, the candidate on the remembered roundabout segment takes place 1.
#include <utility>

#include "utlist.h"
#include "zel/pos/vp/vperrorhandling.h"
#include "zel/pos/vp/vpfl.h"
#include "zel/pos/vp/vppl.h"
#include "zel/pos/vp/vpplitems.h"
#include "zel/pos/vp/vpplonroadstatus.h"
#include "zel/pos/vp/vpplout.h"
#include "zel/pos/vp/vpplsegment.h"

namespace {

// Between calls the PL keeps two pairs of segment and direction: the last candidate 1, and the
// last candidate 1 whose segment had typeA 0. testAndExchangeRACand compares the new candidate 1
// with them, exchanges places in the list when it is back on the previous segment while the memo
// names a typeA segment, and then stores whoever holds place 1. The comparison must precede the
// store, which overwrites what it needs.
constexpr int kMemo = 0;
constexpr int kPrevious = 1;

// Candidate i takes place 1 with candidate 1's probability; candidate 1 goes to place i.
int exchange(PL* pPL, int32_t i)
{
    utErrList_o* hErr = pPL->utilities.hErrList;
    utList_o* hList = pPL->hPOCandidates;
    PLOutCandidate* first = vpplListCandidateAt(hList, 1);
    void* pItem = nullptr;
    if (first == nullptr || utListRemoveItem(hList, i, &pItem) < 0) {
        return VP_ERR_FAIL(hErr, VP_ERR_VALUE, "utListRemoveItem failed");
    }
    auto* other = static_cast<PLOutCandidate*>(pItem);
    // Swapping the values first leaves the probability at each place unchanged; only the
    // candidates move.
    std::swap(first->Probability, other->Probability);
    if (utListInsertHandle(hList, 1, other) < 0) {
        return VP_ERR_FAIL(hErr, VP_ERR_VALUE, "utListInsertHandle Failed");
    }
    // The insert pushed the old first candidate to place 2. For i = 3, A B C D becomes A B D, C A
    // B D, C B D and finally C B A D.
    if (utListRemoveItem(hList, 2, &pItem) < 0) {
        return VP_ERR_FAIL(hErr, VP_ERR_VALUE, "utListRemoveItem failed");
    }
    if (utListInsertHandle(hList, i, pItem) < 0) {
        return VP_ERR_FAIL(hErr, VP_ERR_VALUE, "utListInsertHandle Failed");
    }
    return 0;
}

}  // namespace

void vpplClearExchangeMemo(PL* pPL)
{
    pPL->exchangeSeg[kMemo] = pPL->exchangeSeg[kPrevious] = nullptr;
    pPL->exchangeDir[kMemo] = pPL->exchangeDir[kPrevious] = 2;
}

int testAndExchangeRACand(PL* pPL, PLOutCandidate** ppFirst)
{
    utErrList_o* hErr = pPL->utilities.hErrList;
    PLOutCandidate* c = *ppFirst;
    PLSegment* memo = pPL->exchangeSeg[kMemo];
    if (c != nullptr && memo != nullptr && memo->typeA != 0 && pPL->exchangeSeg[kPrevious] == c->segment &&
        c->Direction == pPL->exchangeDir[kPrevious]) {
        for (int32_t i = 2; i <= PL_CANDIDATE_COUNT; ++i) {
            const PLOutCandidate* e = vpplListCandidateAt(pPL->hPOCandidates, i);
            if (e == nullptr || e->segment != memo) {
                continue;
            }
            const int iResult = exchange(pPL, i);
            if (iResult < 0) {
                return iResult;
            }
            FL* hFL = pPL->flCallBacks.hFL;
            const int32_t i32Result = pPL->gpsReorder.checkAndReorderCandidatesByGPS(
                pPL->bestGPSSeg, pPL->hPOCandidates, hFL != nullptr ? hFL->kf.pLastDOP : nullptr);
            if (i32Result < 0) {
                *ppFirst = vpplListCandidateAt(pPL->hPOCandidates, 1);
                return VP_ERR_TRACE(hErr, i32Result, "CheckAndReorderCandByGPS Failed in testAndExchangeRACand()");
            }
            break;
        }
        // Both the exchange and the GPS reorder can change place 1, so it is read again before it
        // is remembered.
        c = vpplListCandidateAt(pPL->hPOCandidates, 1);
        *ppFirst = c;
    }
    if (c == nullptr) {
        return 0;
    }
    if (c->segment == nullptr) {
        pPL->exchangeSeg[kMemo] = nullptr;
        pPL->exchangeDir[kMemo] = c->Direction;
        return 0;
    }
    // Only a segment with typeA 0 replaces the previous pair, so the segment driven before a
    // roundabout survives all cycles spent on it.
    if (c->segment->typeA == 0) {
        pPL->exchangeSeg[kPrevious] = c->segment;
        pPL->exchangeDir[kPrevious] = c->Direction;
    }
    pPL->exchangeSeg[kMemo] = c->segment;
    pPL->exchangeDir[kMemo] = c->Direction;
    return 0;
}
