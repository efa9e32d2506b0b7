// Shared shape operations of the segment pool.
#include "zel/pos/vp/vpplpool.h"

#include <algorithm>

#include "utlist.h"
#include "zel/pos/vp/vperrorhandling.h"
#include "zel/pos/vp/vpplsegment.h"

namespace {

const PLSubSeg* itemAt(utList_o* hList, int32_t i)
{
    void* pItem = nullptr;
    return utListGetItem(hList, i, &pItem) < 0 ? nullptr : static_cast<const PLSubSeg*>(pItem);
}

}  // namespace

int vpFindEnclosingShapePts(utErrList_o* hErr, utList_o* hSubSegs, int32_t* pStart, int32_t* pEnd, int32_t i32Lo,
                            int32_t i32Hi)
{
    const int32_t n = utListSize(hSubSegs);
    if (n < 0) {
        return VP_ERR_TRACE(hErr, n, "utListSize failed");
    }
    int32_t s = 0;
    int32_t e = 0;
    for (int32_t i = 1; i <= n; ++i) {
        const PLSubSeg* p = itemAt(hSubSegs, i);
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
    if (s == 0) {
        return VP_ERR_SET(hErr, UT_ERR_SEV_ERROR, VP_ERR_VALUE, "utListFindItem() Item not found for LeftEndPt");
    }
    int32_t start = std::max(1, s - 1);
    if (e == 0) {
        e = n;
    }
    if (e == start) {
        if (start < n) {
            e = start + 1;
        } else {
            start = start - 1;
            if (start < 2) {
                return VP_ERR_SET(hErr, UT_ERR_SEV_ERROR, VP_ERR_VALUE, "vpFindEnclosingShapePts Start equal Stop");
            }
        }
    }
    *pStart = start;
    *pEnd = e;
    return 0;
}

int vpFindCoordinatesAndDist(utErrList_o* hErr, const PLSubSeg* pA, const PLSubSeg* pB, int32_t i32X, PLSubSeg* pOut)
{
    const int32_t L = pB->endDist - pA->endDist;
    if (L == 0) {
        return VP_ERR_SET(hErr, UT_ERR_SEV_ERROR, VP_ERR_VALUE, "DistFromLeft or SegLength invalid");
    }
    const int64_t x = std::max(0, std::min(i32X, L));
    *pOut = PLSubSeg();
    pOut->longitude = pA->longitude + static_cast<int32_t>((static_cast<int64_t>(pB->longitude) - pA->longitude) * x / L);
    pOut->latitude = pA->latitude + static_cast<int32_t>((static_cast<int64_t>(pB->latitude) - pA->latitude) * x / L);
    pOut->endDist = pA->endDist + static_cast<int32_t>(x);
    pOut->heading = pB->heading;
    return 0;
}
