// Slot list operations on one PL segment.
#include "zel/pos/vp/vpplsegslots.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "utlist.h"
#include "zel/pos/vp/geometry/vpgeometry.h"
#include "zel/pos/vp/vperrorhandling.h"
#include "zel/pos/vp/vppl.h"
#include "zel/pos/vp/vppldbg.h"
#include "zel/pos/vp/vpplitems.h"
#include "zel/pos/vp/vpplout.h"
#include "zel/pos/vp/vpplpool.h"
#include "zel/pos/vp/vpplprob.h"
#include "zel/pos/vp/vpplsegment.h"
#include "zel/pos/vp/vpplsegx.h"
#include "zel/pos/vp/vpplslotids.h"
#include "zel/pos/vp/vpplslotupdate.h"
#include "zel/pos/vp/vpplutil.h"
#include "zel/pos/vp/vpplxslt.h"

namespace {

// Scales squared distances in 1e-5 degree units to cm². Longitude differences must first be
// multiplied by the cosine of the latitude, because this factor holds for latitude only.
constexpr double kCmPerFixedSq = 12392.02903;  // (cm per 1e-5 degree of latitude)²
constexpr int32_t kPadHeadingMin = 100;
// 60° squared in millidegrees²: 60,000 * 60,000 = 3.6e9.
constexpr float kPadType1Var = 3.6e9f;
const char* const kTxtPadSlotsNotOk = "Slots are not ok (in vpPadAllCandidates)";

// Share of p that convolution takes away, with convolutionLoss as a fraction of PL_PROB_ONE; a
// divisor of 2 * PL_PROB_ONE gives half that share. The product is formed in 64 bits because two
// 32-bit values can overflow before the division.
int32_t lossOf(const PL* pPL, int32_t p, int32_t divisor)
{
    return static_cast<int32_t>(static_cast<int64_t>(pPL->convolutionLoss) * p / divisor);
}

// The slots of a list in order; the list keeps them.
std::vector<PLSlot*> slotsOf(utList_o* hList)
{
    // The copy of the pointers lets callers rebuild the list or destroy items while they walk the
    // slots. List positions are 1-based, and positions without a slot are left out.
    std::vector<PLSlot*> v;
    const int32_t n = vpplListSize(hList);
    for (int32_t i = 1; i <= n; ++i) {
        if (PLSlot* p = vpplSlotAt(hList, i)) {
            v.push_back(p);
        }
    }
    return v;
}

// Puts the slots into the list in the given order (the list holds no others).
int refill(utErrList_o* hErr, utList_o* hList, const std::vector<PLSlot*>& slots)
{
    // Taking items from the last position down keeps the remaining positions valid. The slots are
    // only unlinked here, not destroyed, since many of them go straight back in below.
    for (int32_t n = vpplListSize(hList); n > 0; --n) {
        void* p = nullptr;
        const int32_t i32Result = utListRemoveItem(hList, n, &p);
        if (i32Result < 0) {
            return VP_ERR_TRACE(hErr, i32Result, "utListRemoveItem failed");
        }
    }
    for (PLSlot* p : slots) {
        const int32_t i32Result = utListInsertHandle(hList, -1, p);
        if (i32Result < 0) {
            return VP_ERR_TRACE(hErr, i32Result, "utListInsertHandle failed");
        }
    }
    return 0;
}

// The new slot belongs to no list yet; the caller has to insert it or destroy it.
int newSlot(PL* pPL, int32_t prob, int32_t distance, PLSlot** ppSlot)
{
    const int iResult = vpPLSlotCreate(pPL->utilities.hMem, ppSlot, prob, distance, SLOT_SLOTTMP);
    return iResult < 0 ? VP_ERR_TRACE(pPL->utilities.hErrList, iResult, "vpPLSlotCreate failed") : 0;
}

int shiftXfer_CB(utList_o*, void* pItem, void* pArgument, void*)
{
    vpPLXferShift(static_cast<PLXfer*>(pItem), *static_cast<const int32_t*>(pArgument));
    return 0;
}

// Lower edge of the stretch a slot covers. The distance is the lower edge for left-to-right slots
// but the upper edge for right-to-left ones: with length 1000 and distance 3000 the slot covers
// 3000 to 4000 or 2000 to 3000.
int32_t spanStart(const PL* pPL, const PLSlot* s, int32_t d)
{
    return d == VP_LEFT_TO_RIGHT ? s->distance : s->distance - pPL->slotLength;
}

// Lifts a weak slot to the padding level and leaves a stronger one as it is, so padding never
// lowers a rating.
void raise(const PL* pPL, PLSlot* s)
{
    s->probability = std::max(s->probability, pPL->paddingAmount);
}

// Inserts k padding slots from b on right after position *pPos.
int padSlots(PL* pPL, utList_o* hList, int32_t* pPos, int32_t k, int32_t b, int32_t d)
{
    for (int32_t i = 0; i < k; ++i) {
        // Both directions cover the same stretches; only the stored edge differs. With b = 2000
        // and length 1000, two slots get distances 2000 and 3000 left to right, and 3000 and 4000
        // right to left.
        const int32_t distance = b + (d == VP_LEFT_TO_RIGHT ? i : i + 1) * pPL->slotLength;
        PLSlot* p = nullptr;
        int iResult = newSlot(pPL, pPL->paddingAmount, distance, &p);
        if (iResult < 0) {
            return iResult;
        }
        // Until the insert succeeds the list does not hold the slot, so the failure path destroys
        // it itself.
        const int32_t i32Result = utListInsertHandle(hList, *pPos + 1, p);
        if (i32Result < 0) {
            (void)vpPLSlotDestroy(pPL->utilities.hMem, p);
            return VP_ERR_TRACE(pPL->utilities.hErrList, i32Result, "utListInsertHandle Failed");
        }
        // Moving the position along keeps the padding in ascending order and leaves the caller on
        // the last slot inserted.
        ++*pPos;
        pPL->totalProb += pPL->paddingAmount;
    }
    return 0;
}

// Decides whether a sub-segment's heading agrees well enough with the current heading to be worth
// padding in direction d. Without a valid map heading nothing is padded.
bool padHeadingCheck(PL* pPL, const PLSegment* s, int32_t d, const PLSubSeg* pEnd)
{
    int32_t h = pEnd->heading;
    if (h == VP_INVALID_VALUE) {
        return false;
    }
    if (d == VP_RIGHT_TO_LEFT) {
        // Right-to-left travel runs against the stored heading, so it is turned by half a circle:
        // 270° becomes 90°.
        h = (h + VP_HEADING_HALF) % VP_HEADING_FULL;
    }
    const bool bAllowed = (d == VP_LEFT_TO_RIGHT ? s->allowedLeftToRight : s->allowedRightToLeft) != 0;
    const PLFLHeadingRecord fl = vpPLFLHeadingOf(&pPL->flData);
    if (!bAllowed) {
        // Against the allowed direction the heading probability is scaled down by the one-way
        // factor before it meets the threshold, so a better heading match is needed when that
        // factor is below PL_PROB_ONE. The type-1 variance reduction is not applied here.
        const int32_t g = vpPLHdgProb(h, 0, 0.0f, 0.0f, pPL, s->mapHeadingVar, &fl, false, PL_HEADING_THRESHOLD);
        return static_cast<int64_t>(g) * pPL->oneWayTravelFactor / PL_PROB_ONE >= kPadHeadingMin;
    }
    const float v = s->isType1 != 0 ? s->mapHeadingVar - kPadType1Var : s->mapHeadingVar;
    return vpPLHdgProb(h, 0, 0.0f, 0.0f, pPL, v, &fl, false, PL_HEADING_THRESHOLD) >= kPadHeadingMin;
}

void checkSlots(PL* pPL, PLSegment* s, const char* pszText)
{
    // A failed check is only recorded in the error list; processing goes on.
    if (SlotCheck(pPL, s)) {
        (void)VP_ERR_SET(pPL->utilities.hErrList, UT_ERR_SEV_ERROR, VP_ERR_NOT_IMPL, pszText);
    }
}

// The slot at the reached position whose span passes the far end after padding.
int settleEnd(PL* pPL, PLSegment* s, int32_t d, int32_t pos, bool bForward)
{
    // Position 0 means that padding reached no slot in this direction, so there is nothing to
    // settle.
    PLSlot* p = pos >= 1 ? vpplSlotAt(s->slotList[d], pos) : nullptr;
    if (p == nullptr) {
        return 0;
    }
    // Compares the slot's upper edge with the segment length. With length 10500 and slots of 1000,
    // a left-to-right slot at 9500 ends exactly at the end and stays, while one at 9600 passes it.
    const bool bPasses = d == VP_LEFT_TO_RIGHT ? s->length < p->distance + pPL->slotLength : s->length < p->distance;
    if (!bPasses) {
        return 0;
    }
    // With positive transfers the slot is handed on as the one-item range pos to pos; otherwise it
    // is destroyed.
    if (vpPLXferCountPositive(pPL->utilities.hErrList, s->xferList[PL_NODE_LEFT]) > 0) {
        return vpPLSegTransferPerRangeAndDir(pPL, s, d, pos, pos, 0, bForward);
    }
    const int32_t i32Result = utListDestroyItems(s->slotList[d], pos, 1);
    return i32Result < 0 ? VP_ERR_TRACE(pPL->utilities.hErrList, i32Result, "vpPLSlotDestroy failed") : 0;
}

// Rates the slots of one direction anew, removes those left with probability 0 and enters the
// others as best slot of the segment and as candidates of the PL.
int cullList(PL* pPL, PLSegment* s, int32_t d)
{
    utErrList_o* hErr = pPL->utilities.hErrList;
    utList_o* hList = s->slotList[d];
    SlotUpdateCtx ctx;
    ctx.pl = pPL;
    ctx.segment = s;
    ctx.headingTolerance = 0;
    ctx.span = pPL->slotLength;
    // 2 is neither of the two list directions, so no candidate direction is set until the first
    // slot survives.
    ctx.candDirection = 2;
    ctx.flags = PL_UPDATE_FLAGS;
    ctx.direction = d;
    int32_t i = 1;
    while (i <= vpplListSize(hList)) {
        PLSlot* p = vpplSlotAt(hList, i);
        if (p == nullptr) {
            return VP_ERR_FAIL(hErr, VP_ERR_VALUE, "utListCull failed");
        }
        if (p->probability != 0) {
            const int iResult = SlotUpdate(p, &ctx, &pPL->flData, true);
            if (iResult < 0) {
                // A slot that cannot be rated is no candidate of this cycle; the others go on.
                (void)VP_ERR_TRACE(hErr, iResult, "SlotUpdateLinkBasedProb failed");
                p->probability = 0;
            }
        }
        // Also catches slots whose rating failed above, since they were set to 0.
        if (p->probability == 0) {
            const int32_t i32Result = utListDestroyItems(hList, i, 1);
            if (i32Result < 0) {
                return VP_ERR_TRACE(hErr, i32Result, "utListCull failed");
            }
            // Destroying an item moves the later ones up, so the same index now names the next
            // slot and must not be advanced.
            continue;
        }
        ctx.candSegment = s;
        ctx.candDirection = d;
        vpPLSegUpdateBestSlot(s, p, &ctx);
        const int iResult = vpPLCandidateOfferSlot(pPL, p, &ctx);
        if (iResult < 0) {
            return iResult;
        }
        // Adds to a running sum over both directions and all segments visited; it is not reset
        // here.
        pPL->totalProb += p->probability;
        ++i;
    }
    return 0;
}

// Merges the slots of one list; `bBackwards` walks from the last slot towards the first.
int combine(PL* pPL, PLSegment* s, int32_t d, bool bBackwards)
{
    // The walk relies on the list being in ascending distance. Each slot is compared with the last
    // one kept, whose position may already have moved through an earlier merge.
    std::vector<PLSlot*> v = slotsOf(s->slotList[d]);
    if (bBackwards) {
        std::reverse(v.begin(), v.end());
    }
    const int32_t k = pPL->slotLength;
    std::vector<PLSlot*> kept;
    std::vector<PLSlot*> dropped;
    for (PLSlot* n : v) {
        PLSlot* K = kept.empty() ? nullptr : kept.back();
        // Strictly closer than one slot length counts as overlap. With length 1000, slots at 5000
        // and 5900 merge, while 5000 and 6000 both stay.
        const bool bClose = K != nullptr && (bBackwards ? n->distance > K->distance - k : n->distance < K->distance + k);
        if (!bClose) {
            kept.push_back(n);
            continue;
        }
        // A merge keeps the larger probability and does not add the two. The stronger slot also
        // sets the position; on a tie the midpoint is taken, halving each distance first so that
        // the sum cannot overflow.
        if (n->probability > K->probability) {
            K->probability = n->probability;
            K->distance = n->distance;
        } else if (n->probability == K->probability) {
            K->distance = K->distance / 2 + n->distance / 2;
        }
        dropped.push_back(n);
    }
    if (dropped.empty()) {
        return 0;
    }
    // Back to ascending order, which the list must keep whatever the walking direction.
    if (bBackwards) {
        std::reverse(kept.begin(), kept.end());
    }
    // The list has to let go of the merged slots before they are destroyed, or it would still hold
    // pointers to freed memory.
    const int iResult = refill(pPL->utilities.hErrList, s->slotList[d], kept);
    for (PLSlot* n : dropped) {
        (void)vpPLSlotDestroy(pPL->utilities.hMem, n);
    }
    return iResult;
}

// Spreads probability to the neighbours: each slot gives up its loss, half towards each side, and
// a missing neighbour is created. With a loss of 20 %, a lone slot of 1000 at 3000 and length 1000
// becomes 100 at 2000, 800 at 3000 and 100 at 4000, if neither end is near.
int convolveList(PL* pPL, PLSegment* s, int32_t d)
{
    const std::vector<PLSlot*> v = slotsOf(s->slotList[d]);
    if (v.empty()) {
        return 0;
    }
    const int32_t k = pPL->slotLength;
    const int32_t F = vpPLSlotLength();
    int32_t* leftover = s->convLeftover[d];
    std::vector<PLSlot*> out;
    PLSlot* first = v.front();
    // The loss is taken from the original probability, before it is reduced. In the loop below, e
    // always carries the loss of the previous slot K, whose upper half is still to be handed out.
    int32_t e = lossOf(pPL, first->probability, PL_PROB_ONE);
    const int32_t firstHalf = lossOf(pPL, first->probability, 2 * PL_PROB_ONE);
    first->probability -= e;
    // True when no full slot fits between the segment start and this slot. The loss then goes to
    // leftover[0], as the whole amount and not the half, instead of into a new slot.
    const bool bFirstAtEnd = d == VP_LEFT_TO_RIGHT ? first->distance < F : first->distance - F < F;
    if (bFirstAtEnd) {
        leftover[0] = e;
    } else {
        PLSlot* p = nullptr;
        int iResult = newSlot(pPL, firstHalf, first->distance - k, &p);
        if (iResult < 0) {
            return iResult;
        }
        out.push_back(p);
    }
    out.push_back(first);
    PLSlot* K = first;
    for (size_t i = 1; i < v.size(); ++i) {
        PLSlot* N = v[i];
        const int32_t o = lossOf(pPL, N->probability, PL_PROB_ONE);
        const int32_t h = lossOf(pPL, N->probability, 2 * PL_PROB_ONE);
        N->probability -= o;
        // At most two lengths apart, the slots exchange their halves directly. With length 1000
        // and K at 3000, N at 5000 does so; N at 5500 shares one new slot at 4000; N at 6500 gets
        // its own at 5500 besides the one at 4000.
        if (N->distance <= K->distance + 2 * k) {
            // What K gains here is not spread again in this pass, because its loss was fixed
            // before.
            K->probability += h;
            N->probability += e / 2;
        } else {
            PLSlot* X = nullptr;
            int iResult = newSlot(pPL, e / 2, K->distance + k, &X);
            if (iResult < 0) {
                return iResult;
            }
            out.push_back(X);
            if (N->distance <= X->distance + 2 * k) {
                // The one slot in the gap takes both halves: K's from its creation and N's here.
                X->probability += h;
            } else {
                PLSlot* Y = nullptr;
                iResult = newSlot(pPL, h, N->distance - k, &Y);
                if (iResult < 0) {
                    return iResult;
                }
                out.push_back(Y);
            }
        }
        out.push_back(N);
        e = o;
        K = N;
    }
    // The same test at the far end: without room for another slot behind the last one, its loss is
    // kept in leftover[1].
    const bool bLastAtEnd = d == VP_LEFT_TO_RIGHT ? s->length - F < K->distance + F : s->length - F < K->distance;
    if (bLastAtEnd) {
        leftover[1] = e;
    } else {
        PLSlot* p = nullptr;
        int iResult = newSlot(pPL, e / 2, K->distance + k, &p);
        if (iResult < 0) {
            return iResult;
        }
        out.push_back(p);
    }
    // The new slots enter the list only now, already in ascending order among the old ones.
    return refill(pPL->utilities.hErrList, s->slotList[d], out);
}

// Closes gaps wider than one slot length by pulling slots towards the most probable one, which
// stays put. On a tie the first of the strongest is the anchor. Smaller gaps are left alone.
void respace(const PL* pPL, utList_o* hList)
{
    const std::vector<PLSlot*> v = slotsOf(hList);
    if (v.empty()) {
        return;
    }
    size_t m = 0;
    for (size_t i = 1; i < v.size(); ++i) {
        if (v[i]->probability > v[m]->probability) {
            m = i;
        }
    }
    const int32_t k = pPL->slotLength;
    // Working outwards compares each slot with its already moved neighbour, so a shift carries on.
    // With length 1000 and the anchor at 5000, slots at 6300 and 7300 move to 6000 and 7000.
    for (size_t i = m + 1; i < v.size(); ++i) {
        if (std::abs(v[i]->distance - v[i - 1]->distance) > k) {
            v[i]->distance = v[i - 1]->distance + k;
        }
    }
    for (size_t i = m; i > 0; --i) {
        if (std::abs(v[i]->distance - v[i - 1]->distance) > k) {
            v[i - 1]->distance = v[i]->distance - k;
        }
    }
}

}  // namespace

// A positive shift raises left-to-right distances and lowers right-to-left ones, so both lists
// move forward in their own direction of travel. The transfers of both nodes receive the same
// signed shift.
int vpPLSegShiftSlotAndTransLists(PLSegment* s, const PLShiftRequest* pRequest)
{
    utErrList_o* hErr = pRequest->pl->utilities.hErrList;
    const int32_t shift = pRequest->shift;
    for (PLSlot* p : slotsOf(s->slotList[VP_LEFT_TO_RIGHT])) {
        p->distance += shift;
    }
    for (PLSlot* p : slotsOf(s->slotList[VP_RIGHT_TO_LEFT])) {
        p->distance -= shift;
    }
    for (utList_o* hXfers : s->xferList) {
        if (hXfers != nullptr) {
            int32_t arg = shift;
            const int32_t i32Result = utListProcess(hXfers, shiftXfer_CB, &arg);
            if (i32Result < 0) {
                return VP_ERR_TRACE(hErr, i32Result, "vpPLSegShiftTransList failed");
            }
        }
    }
    return 0;
}

int vpPLSegShift_CB(utList_o*, void* pItem, void* pArgument, void*)
{
    auto* pRequest = static_cast<PLShiftRequest*>(pArgument);
    // The request is shared by the whole list walk and is overwritten with the current segment at
    // each call.
    pRequest->segment = static_cast<PLSegment*>(pItem);
    return vpPLSegShiftSlotAndTransLists(pRequest->segment, pRequest);
}

// Finds the part of the piece between shape points k - 1 and k that lies within the search radius,
// as distances along the segment. Needs k of at least 2. On false both bounds are -1 and the align
// flag is false.
bool vpFindLowBoundAndUpBound(PL* pPL, const PLSegment* s, int32_t k, int32_t* pLo, int32_t* pHi, bool* pAlignEnd)
{
    *pLo = *pHi = -1;
    *pAlignEnd = false;
    const PLFLData& fl = pPL->flData;
    VPFixedLonLat_t P{};
    // The position from flData takes precedence; the search centre serves only when that is not
    // valid.
    if (fl.drPosValid != 0) {
        P = {fl.drPosCopy[0], fl.drPosCopy[1]};
    } else if (pPL->searchCentre.ui8Valid != 0) {
        P = {pPL->searchCentre.i32Lon, pPL->searchCentre.i32Lat};
    } else {
        return false;
    }
    const PLSubSeg* a = vpplSubSegAt(s, k - 1);
    const PLSubSeg* b = vpplSubSegAt(s, k);
    if (a == nullptr || b == nullptr) {
        return false;
    }
    const VPFixedLonLat_t A{a->longitude, a->latitude};
    const VPFixedLonLat_t B{b->longitude, b->latitude};
    VPFixedLonLat_t foot{0, 0};
    int32_t t = 0;
    (void)vpplProjectPointOnVector(pPL->cosLat, &A, &B, b->endDist - a->endDist, &P, &foot, &t);
    const double c = pPL->cosLat;
    const double dLon = static_cast<double>(P.i32Lon) - foot.i32Lon;
    const double dLat = static_cast<double>(P.i32Lat) - foot.i32Lat;
    const double r = fl.searchRadius;
    // Pythagoras in cm²: radius² less the squared offset from the line leaves the squared half
    // chord. A negative value means that the circle misses the line. Radius 5000 and offset 3000
    // give a half chord of 4000.
    const double q = r * r - kCmPerFixedSq * (c * c * dLon * dLon + dLat * dLat);
    if (q < 0.0) {
        return false;
    }
    const auto m = static_cast<int64_t>(std::sqrt(q));
    const int64_t lo0 = static_cast<int64_t>(a->endDist) + t - m;
    const int64_t hi0 = static_cast<int64_t>(a->endDist) + t + m;
    if (hi0 < a->endDist || lo0 > b->endDist) {
        return false;
    }
    // Clips the chord to the piece. With a piece from 10000 to 16000, t = 2500 and a half chord of
    // 4000, the range 8500 to 16500 becomes 10000 to 16000. The align flag is set when the upper
    // end lost at least as much as the lower; here 500 against 1500 leaves it false.
    const int64_t lo = std::max<int64_t>(lo0, a->endDist);
    const int64_t hi = std::min<int64_t>(hi0, b->endDist);
    *pLo = static_cast<int32_t>(lo);
    *pHi = static_cast<int32_t>(hi);
    *pAlignEnd = hi0 - hi >= lo - lo0;
    return true;
}

// Fills the range lo to hi with padding slots wherever existing ones leave room, and raises the
// slots it passes. *pPos is the 1-based position of the last slot handled, 0 for none, and is
// moved on for the next call.
int vpPadBetweenLowerAndUpperBound(PL* pPL, utList_o* hList, int32_t* pPos, int32_t lo, int32_t hi, bool bAlignEnd,
                                   int32_t d)
{
    const int32_t k = pPL->slotLength;
    int32_t p = *pPos;
    int32_t cursor = lo;
    bool bFirst = true;
    if (p >= 1) {
        PLSlot* s = vpplSlotAt(hList, p);
        if (s != nullptr) {
            raise(pPL, s);
            // Padding starts behind the slot already reached, at its upper edge, so that the two
            // do not overlap.
            cursor = d == VP_LEFT_TO_RIGHT ? std::max(lo, spanStart(pPL, s, d) + k) : std::max(lo, s->distance);
        }
        bFirst = false;
    } else {
        p = 0;
    }
    int iResult = 0;
    if (cursor < hi) {
        bool bEnded = false;
        while (!bEnded) {
            PLSlot* s = vpplSlotAt(hList, p + 1);
            if (s == nullptr) {
                break;
            }
            raise(pPL, s);
            const int32_t start = spanStart(pPL, s, d);
            if (start >= hi + k) {
                break;
            }
            if (start >= cursor + k) {
                // Only whole slots are put into a gap. With length 1000, cursor 10000 and the next
                // slot starting at 12300, two fit. Aligned to the end they start at 10300 and
                // 11300 and touch that slot; otherwise they start at 10000 and 11000.
                const int32_t gaps = (start - cursor) / k;
                const int32_t shift = bAlignEnd && bFirst ? (start - cursor) - gaps * k : 0;
                iResult = padSlots(pPL, hList, &p, gaps, cursor + shift, d);
                if (iResult < 0) {
                    *pPos = p;
                    return iResult;
                }
            }
            bFirst = false;
            cursor = start + k;
            // padSlots left p on the last padding slot; this step moves it onto the existing slot.
            ++p;
            bEnded = cursor >= hi;
        }
        // No further slot ends the range, so the rest is filled up to hi. A remainder shorter than
        // one slot stays uncovered.
        if (!bEnded && cursor < hi) {
            iResult = padSlots(pPL, hList, &p, (hi - cursor) / k, cursor, d);
        }
    }
    *pPos = p;
    return iResult;
}

int vpPadAllCandidates(utList_o*, void* pItem, void* pArgument, void*)
{
    const auto* pRequest = static_cast<const PLPadRequest*>(pArgument);
    PL* pPL = pRequest->pl;
    auto* s = static_cast<PLSegment*>(pItem);
    utErrList_o* hErr = pPL->utilities.hErrList;
    const int32_t n = vpplListSize(s->subSegList);
    // Kept across the sub-segments, one per direction, so each piece goes on behind the slots
    // handled for the previous ones.
    int32_t pos[2] = {0, 0};
    // Starts at 2 because a piece needs the shape point before it as its start.
    for (int32_t k = 2; k <= n; ++k) {
        int32_t lo = 0;
        int32_t hi = 0;
        bool bAlign = false;
        if (!vpFindLowBoundAndUpBound(pPL, s, k, &lo, &hi, &bAlign)) {
            continue;
        }
        const PLSubSeg* pEnd = vpplSubSegAt(s, k);
        for (int32_t d : {VP_LEFT_TO_RIGHT, VP_RIGHT_TO_LEFT}) {
            if (pEnd == nullptr || !padHeadingCheck(pPL, s, d, pEnd)) {
                continue;
            }
            const int iResult = vpPadBetweenLowerAndUpperBound(pPL, s->slotList[d], &pos[d], lo, hi, bAlign, d);
            if (iResult < 0) {
                return VP_ERR_TRACE(hErr, iResult, "vpPadBetweenLowerAndUpperBound failed");
            }
        }
        checkSlots(pPL, s, kTxtPadSlotsNotOk);
    }
    // Must follow the loop: only then are the positions those of the last slots reached, which may
    // extend past the segment end.
    for (int32_t d : {VP_LEFT_TO_RIGHT, VP_RIGHT_TO_LEFT}) {
        const int iResult = settleEnd(pPL, s, d, pos[d], pRequest->forward);
        if (iResult < 0) {
            return iResult;
        }
    }
    checkSlots(pPL, s, kTxtPadSlotsNotOk);
    return 0;
}

int vpPLSegUpdateLinkBasedProb(utList_o*, void* pItem, void* pArgument, void*)
{
    auto* pPL = static_cast<PL*>(pArgument);
    auto* s = static_cast<PLSegment*>(pItem);
    const int iResult = cullList(pPL, s, VP_LEFT_TO_RIGHT);
    return iResult < 0 ? iResult : cullList(pPL, s, VP_RIGHT_TO_LEFT);
}

int vpPLSegCombineLToRSlots(PL* pPL, PLSegment* pSegment)
{
    return combine(pPL, pSegment, VP_LEFT_TO_RIGHT, false);
}

int vpPLSegCombineRToLSlots(PL* pPL, PLSegment* pSegment)
{
    return combine(pPL, pSegment, VP_RIGHT_TO_LEFT, true);
}

int vpPLSegConvolve_CB(utList_o*, void* pItem, void* pArgument, void*)
{
    auto* pPL = static_cast<PL*>(pArgument);
    auto* s = static_cast<PLSegment*>(pItem);
    // Cleared first, because convolveList writes a leftover only where a slot lies at an end and
    // writes none for an empty list.
    for (auto& leftover : s->convLeftover) {
        leftover[0] = leftover[1] = 0;
    }
    const int iResult = convolveList(pPL, s, VP_LEFT_TO_RIGHT);
    return iResult < 0 ? iResult : convolveList(pPL, s, VP_RIGHT_TO_LEFT);
}

int vpPLSegRespaceSlots(utList_o*, void* pItem, void* pArgument, void*)
{
    auto* pPL = static_cast<PL*>(pArgument);
    auto* s = static_cast<PLSegment*>(pItem);
    for (utList_o* hList : s->slotList) {
        if (hList != nullptr && utListSize(hList) < 0) {
            return VP_ERR_TRACE(pPL->utilities.hErrList, utListSize(hList), "utListGetSize failed");
        }
        respace(pPL, hList);
    }
    return 0;
}

int vpPLSegDestroySlotList(PLSegment*, PL* pPL, utList_o* hList)
{
    const int32_t n = vpplListSize(hList);
    if (n <= 0) {
        return 0;
    }
    // Destroys the slots but keeps the list itself, which can be filled again.
    const int32_t i32Result = utListDestroyItems(hList, 1, n);
    return i32Result < 0 ? VP_ERR_TRACE(pPL->utilities.hErrList, i32Result, "vpPLSlotDestroy failed") : 0;
}
