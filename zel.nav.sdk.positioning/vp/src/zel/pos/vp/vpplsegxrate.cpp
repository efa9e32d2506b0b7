// Transfers across nodes: the rating of pending probability on both sides of a node, the
// overflow of a span past the far end of a segment, the candidate of a transfer and the
// convolution across nodes.
#include "zel/pos/vp/vpplsegx.h"

#include <algorithm>
#include <cstdlib>

#include "utlist.h"
#include "zel/pos/vp/geometry/vpgeometry.h"
#include "zel/pos/vp/vperrorhandling.h"
#include "zel/pos/vp/vppl.h"
#include "zel/pos/vp/vpplitems.h"
#include "zel/pos/vp/vpplout.h"
#include "zel/pos/vp/vpplpool.h"
#include "zel/pos/vp/vpplprob.h"
#include "zel/pos/vp/vpplsegment.h"
#include "zel/pos/vp/vpplslotupdate.h"
#include "zel/pos/vp/vpplutil.h"
#include "zel/pos/vp/vpplxslt.h"

namespace {

constexpr uint32_t kSuccessorSlotType = 8;  // the successor part of a rating; no named type
// A rating gap of exactly this size still counts as close, so the successor must lead by at least
// 31 to get past the check that uses it.
constexpr int32_t kCloseProbs = 30;
constexpr int32_t kTypeRuleProbs = 203;
constexpr int32_t kHeadingMargin = 30000;
constexpr int32_t kShortSegment = 2000;

int32_t sizeOf(utList_o* hList)
{
    return hList != nullptr ? utListSize(hList) : 0;
}

// The slot at i (negative from the end); none in a list without it. A direction without slots is
// common, and the list records an error for every index it does not hold.
PLSlot* slotAt(utList_o* hList, int32_t i)
{
    const int32_t n = sizeOf(hList);
    // Indices count from 1 or from -1, so with three slots 1..3 and -3..-1 pass. A null or empty
    // list gives n = 0 and refuses every index before the list is asked.
    if (i == 0 || i > n || i < -n) {
        return nullptr;
    }
    void* p = nullptr;
    return utListTryGetItem(hList, i, &p) < 0 ? nullptr : static_cast<PLSlot*>(p);
}

// The candidate starts out as the rated segment and direction themselves. The rating results stay
// at their defaults until a rating call fills them, so a context must be rated before
// successorSide compares it.
SlotUpdateCtx contextOf(PL* pPL, PLSegment* s, int32_t d, int32_t tolerance, int32_t span)
{
    SlotUpdateCtx c;
    c.pl = pPL;
    c.segment = s;
    c.direction = d;
    c.headingTolerance = tolerance;
    c.span = span;
    c.flags = PL_UPDATE_FLAGS;
    c.candSegment = s;
    c.candDirection = d;
    return c;
}

// Builds a temporary slot for one rating. It takes id 0, so no number is drawn from the slot id
// sequence, and probability and distance are set here because vpPLSlotInitIds leaves them alone.
PLSlot stackSlot(int32_t prob, int32_t distance, uint32_t type)
{
    PLSlot slot;
    vpPLSlotInitIds(&slot, type, 0);
    slot.probability = prob;
    slot.distance = distance;
    return slot;
}

// Type rule of the side choice: the successor when it is the only one of type A and close.
bool typeRuleSuccessor(const PLSegment* own, const PLSegment* t, int32_t b1, int32_t b2)
{
    // The successor can win here with the lower rating: b1 = 500 and b2 = 300 differ by 200, which
    // is within the limit of 203.
    return own->typeA == 0 && t->typeA != 0 && std::abs(b2 - b1) <= kTypeRuleProbs;
}

bool headingTestPasses(const PLFLData& fl, const SlotUpdateCtx* c1, const SlotUpdateCtx* c2)
{
    // The successor's heading must be nearer to drHdg by more than the margin. With an own
    // difference of 50000, a successor difference of 19999 passes and 20000 does not.
    return vpplHeadingDiffAbs(c2->bestHeading, fl.drHdg) + kHeadingMargin < vpplHeadingDiffAbs(c1->bestHeading, fl.drHdg);
}

// Decides whether the candidate of a transfer lies on the successor (true) or stays on the own
// segment (false). Both contexts must have been rated. The tests run from cheap to specific:
// ratings first, then node size and segment types, then the distance between the two positions,
// and the headings last.
bool successorSide(const PL* pPL, int32_t n, const SlotUpdateCtx* c1, const SlotUpdateCtx* c2)
{
    const PLSegment* own = c1->segment;
    const PLSegment* t = c2->segment;
    const int32_t b1 = c1->bestProb;
    const int32_t b2 = c2->bestProb;
    if (c1->direction != VP_LEFT_TO_RIGHT && c1->direction != VP_RIGHT_TO_LEFT) {
        return b1 < b2 || typeRuleSuccessor(own, t, b1, b2);
    }
    // A successor that did not rate better can win only through the type rule.
    if (b2 <= b1) {
        return typeRuleSuccessor(own, t, b1, b2);
    }
    // The stricter tests below apply only at nodes with three or more exits where typeA and typeC
    // are 0 on both segments. In all other cases the better rating is enough.
    if (n < 3 || own->typeA != 0 || own->typeC != 0 || t->typeA != 0 || t->typeC != 0) {
        return true;
    }
    // At such a node a small lead is not enough to leave the own segment: b1 = 600 against b2 =
    // 630 stays, 631 goes on to the next tests.
    if (b2 - b1 <= kCloseProbs) {
        return false;
    }
    const PLFLData& fl = pPL->flData;
    if (fl.distValid == 0) {
        return false;
    }
    const VPFixedLonLat_t p1{c1->position[0], c1->position[1]};
    const VPFixedLonLat_t p2{c2->position[0], c2->position[1]};
    const int64_t D = vpGeoDistanceLonLat(&p1, &p2);
    const int64_t R = std::abs(fl.dist);
    // The two positions lie further apart than twice the distance in the fusion data, and the own
    // segment is short or has no slots in this direction. With dist = -400, R is 400 and D must be
    // at least 801.
    if (D > 2 * R && (own->length < kShortSegment || sizeOf(own->slotList[c1->direction]) == 0)) {
        return true;
    }
    if (fl.drHdgValid == 0) {
        return typeRuleSuccessor(own, t, b1, b2);
    }
    return headingTestPasses(fl, c1, c2) || typeRuleSuccessor(own, t, b1, b2);
}

// Rates the pending probability of one transfer of node `iNode` of S.
int rateXfer(PL* pPL, PLSegment* s, int iNode, PLXfer* x)
{
    // The pending distance p is the start of the span relative to the node, negative before it,
    // and the span is one slot length k long. The probability is split at the node, each part is
    // rated on its own segment, and the rated sum goes back into the transfer.
    utErrList_o* hErr = pPL->utilities.hErrList;
    const int32_t P = x->pending.probability;
    const int32_t p = x->pending.distance;
    const int32_t k = pPL->slotLength;
    const int32_t t = x->turnAngle;
    // The turn angle shifts the two heading tolerances in opposite directions, and its sign
    // decides which side gets the half and which the quarter. For t = 80 the own side gets -40 and
    // the successor 20; for t = -80 they get 20 and -40.
    const int32_t ownTol = t <= 0 ? -t / 4 : -t / 2;
    const int32_t succTol = t <= 0 ? t / 2 : t / 4;
    // The part of the span still before the node, limited to the span.
    const int32_t before = std::max(0, std::min(-p, k));
    // With P = 1000, k = 4000 and p = -1000, a quarter of the span lies before the node, so P1 =
    // 250 and P2 = 750. P2 is the remainder, not a second division, so rounding loses nothing. The
    // product is formed in 64 bits to keep it from overflowing.
    const int32_t P1 = static_cast<int32_t>(static_cast<int64_t>(P) * before / k);
    const int32_t P2 = P - P1;
    const int32_t ownDir = iNode == PL_NODE_RIGHT ? VP_LEFT_TO_RIGHT : VP_RIGHT_TO_LEFT;
    PLSlot own = stackSlot(P1, 0, SLOT_XFER_P2);
    SlotUpdateCtx c1 = contextOf(pPL, s, ownDir, ownTol, 0);
    if (iNode == PL_NODE_RIGHT) {
        // The span may begin before the segment does; it is then cut to the whole segment. With
        // length 500, p = -800 gives distance 0 and span 500, while p = -200 gives distance 300
        // and span 200.
        if (p + s->length < 0) {
            own.distance = 0;
            c1.span = s->length;
        } else {
            own.distance = p + s->length;
            c1.span = -p;
        }
    } else {
        // Distances count from the left end, so towards the left node the distance of the start
        // and the length still to go are the same number.
        own.distance = c1.span = std::min(-p, s->length);
    }
    int iResult = SlotUpdate(&own, &c1, &pPL->flData, true);
    if (iResult < 0) {
        return VP_ERR_TRACE(hErr, iResult, "vpPLSlotUpdateLinkBasedProb failed");
    }
    PLSegment* succ = nullptr;
    iResult = vpPLPoolFindSegFromIndex(pPL, VPDBId(x->targetId), &succ, &x->poolIndex);
    // A target that has left the pool is brought back through vpPLSegGetSuccessors and looked up
    // once more. The 1 keeps that call from changing the back-flow marks on the successors.
    if (iResult >= 0 && succ == nullptr) {
        iResult = vpPLSegGetSuccessors(pPL, s, iNode, 1);
        if (iResult >= 0) {
            iResult = vpPLPoolFindSegFromIndex(pPL, VPDBId(x->targetId), &succ, &x->poolIndex);
        }
    }
    if (iResult < 0 || succ == nullptr) {
        (void)VP_ERR_SET(hErr, UT_ERR_SEV_ERROR, VP_ERR_VALUE, "no PLSegment");
        return VP_ERR_FAIL(hErr, VP_ERR_VALUE, "vpPLPoolFindSegFromIndex returned no PLSegment");
    }
    // The successor may touch the node with either end. Its part starts at that end, at distance 0
    // or at its full length, and runs away from the node.
    const bool bAtLeft = vpplEndAt(succ, s->nodeId[iNode]) == PL_NODE_LEFT;
    const int32_t succDir = bAtLeft ? VP_LEFT_TO_RIGHT : VP_RIGHT_TO_LEFT;
    PLSlot other = stackSlot(P2, bAtLeft ? 0 : succ->length, kSuccessorSlotType);
    SlotUpdateCtx c2 = contextOf(pPL, succ, succDir, succTol, k + p);
    // The own part ends at the node at the latest, but the part behind it can be longer than the
    // successor, so this side needs the rating that passes an overflow on.
    iResult = vpPLXferOverflowProbToSuccessors(&other, &c2);
    if (iResult < 0) {
        return VP_ERR_TRACE(hErr, iResult, "vpPLXferUpdateProbPerOverHang failed");
    }
    x->pending.slotType = SLOT_XFER_P1;
    // The sum must be stored before UpdateCandidateByXfer runs, because that function reads the
    // probability from the pending slot.
    x->pending.probability = own.probability + other.probability;
    iResult = UpdateCandidateByXfer(pPL, x, iNode, &c1, &c2);
    return iResult < 0 ? VP_ERR_TRACE(hErr, iResult, "UpdateCandidateByXfer failed") : 0;
}

// The slot of a target next to the node it is entered from, and that end's leftover.
PLSlot* neighbourSlot(PLSegment* t, bool bAtLeft, int32_t** ppLeftover)
{
    // Relies on slot lists that run from left to right: the first slot is next to the left end,
    // the last next to the right end. The slot may be null, but the leftover pointer is set in
    // both cases.
    if (bAtLeft) {
        *ppLeftover = &t->convLeftover[VP_LEFT_TO_RIGHT][0];
        return slotAt(t->slotList[VP_LEFT_TO_RIGHT], 1);
    }
    *ppLeftover = &t->convLeftover[VP_RIGHT_TO_LEFT][1];
    return slotAt(t->slotList[VP_RIGHT_TO_LEFT], -1);
}

// Lets probability seep across one node: each transfer gives up a share of its pending probability
// and, where slots are near, takes some in from the leftovers of the neighbouring segments. L is
// the slot of the own segment nearest to the node, or null.
int convolveNode(PL* pPL, PLSegment* s, int iNode)
{
    utErrList_o* hErr = pPL->utilities.hErrList;
    const int32_t k = pPL->slotLength;
    const int32_t d = iNode == PL_NODE_RIGHT ? VP_LEFT_TO_RIGHT : VP_RIGHT_TO_LEFT;
    PLSlot* L = iNode == PL_NODE_RIGHT ? slotAt(s->slotList[d], -1) : slotAt(s->slotList[d], 1);
    // Near means less than two slot lengths from the node. With k = 400 and length 5000, the slot
    // must lie above 4200 for the right node and below 800 for the left one.
    const bool bNearEnd =
        L != nullptr && (iNode == PL_NODE_RIGHT ? L->distance > s->length - 2 * k : L->distance < 2 * k);
    const int32_t leftover = iNode == PL_NODE_RIGHT ? s->convLeftover[VP_LEFT_TO_RIGHT][1]
                                                    : s->convLeftover[VP_RIGHT_TO_LEFT][0];
    // A missing list is built only when a near slot has something to send across. Otherwise n is 0
    // below and the node is passed over.
    if (bNearEnd && s->xferList[iNode] == nullptr) {
        const int iResult = vpPLSegGetSuccessors(pPL, s, iNode, 1);
        if (iResult < 0) {
            return VP_ERR_TRACE(hErr, iResult, "vpPLSegGetSuccessors failed");
        }
    }
    int32_t maxLoss = 0;
    const int32_t n = sizeOf(s->xferList[iNode]);
    for (int32_t i = 1; i <= n; ++i) {
        PLXfer* x = vpPLXferAt(s->xferList[iNode], i);
        if (x == nullptr) {
            return VP_ERR_FAIL(hErr, VP_ERR_VALUE, "utListGetItem failed");
        }
        // Kept from before the deduction, since the share for the target's neighbour slot further
        // down is worked out from the same starting value.
        const int32_t before = x->pending.probability;
        const auto loss = static_cast<int32_t>(static_cast<int64_t>(pPL->convolutionLoss) * before / PL_PROB_ONE);
        x->pending.probability -= loss;
        if (bNearEnd) {
            x->pending.probability += static_cast<int32_t>(static_cast<int64_t>(leftover) * x->entryFactor / 2048);
            maxLoss = std::max(maxLoss, loss);
        }
        PLSegment* t = nullptr;
        const int iResult = vpPLPoolFindSegFromIndex(pPL, VPDBId(x->targetId), &t, &x->poolIndex);
        // A target outside the pool is not fetched here. Its transfer keeps the loss and the
        // inflow already applied, and only the exchange with the target is left out.
        if (iResult < 0 || t == nullptr) {
            continue;
        }
        int32_t* pLeftover = nullptr;
        PLSlot* pNeighbour = neighbourSlot(t, vpplEndAt(t, s->nodeId[iNode]) == PL_NODE_LEFT, &pLeftover);
        const int32_t v = *pLeftover;
        if (v != 0) {
            if (pNeighbour != nullptr) {
                pNeighbour->probability +=
                    static_cast<int32_t>(static_cast<int64_t>(pPL->convolutionLoss) * before / 2048);
            }
            // Half of the target's leftover flows back only where probFlow is 1; integer division
            // turns a leftover of 7 into 3.
            if (x->probFlow == 1) {
                x->pending.probability += v / 2;
            }
        }
    }
    // L gets half of the largest single loss, not of the sum: losses of 10, 6 and 4 give it 5.
    // maxLoss is raised only when bNearEnd holds, which also guarantees that L is not null.
    if (bNearEnd && maxLoss != 0) {
        L->probability += maxLoss / 2;
    }
    return 0;
}

}  // namespace

// A transfer with nothing pending is skipped before the costly rating. The first error ends the
// pass, leaving the remaining transfers of the segment unrated.
int UpdateCandidatesByXfer_CB(utList_o*, void* pItem, void* pArgument, void*)
{
    auto* pPL = static_cast<PL*>(pArgument);
    auto* s = static_cast<PLSegment*>(pItem);
    for (int iNode : {PL_NODE_RIGHT, PL_NODE_LEFT}) {
        const int32_t n = sizeOf(s->xferList[iNode]);
        for (int32_t i = 1; i <= n; ++i) {
            PLXfer* x = vpPLXferAt(s->xferList[iNode], i);
            if (x == nullptr || x->pending.probability <= 0) {
                continue;
            }
            const int iResult = rateXfer(pPL, s, iNode, x);
            if (iResult < 0) {
                return iResult;
            }
        }
    }
    return 0;
}

int vpPLXferOverflowProbToSuccessors(PLSlot* pSlot, SlotUpdateCtx* pCtx)
{
    PL* pPL = pCtx->pl;
    utErrList_o* hErr = pPL->utilities.hErrList;
    PLSegment* t = pCtx->segment;
    if (pSlot->distance < 0) {
        return VP_ERR_SET(hErr, UT_ERR_SEV_ERROR, VP_ERR_VALUE, "vpPLXferUpdateProbPerOverHang pSlot->Distance < 0");
    }
    // The candidate is set back to the segment itself, so a context that was used before carries
    // no older choice into this rating.
    pCtx->candSegment = t;
    pCtx->candDirection = pCtx->direction;
    if (vpPLSlotFitsInSeg(pSlot, t, pCtx->span, pCtx->direction)) {
        return SlotUpdate(pSlot, pCtx, &pPL->flData, true);
    }
    const int iFar = pCtx->direction == VP_LEFT_TO_RIGHT ? PL_NODE_RIGHT : PL_NODE_LEFT;
    const int32_t w = pCtx->direction == VP_LEFT_TO_RIGHT ? t->length - pSlot->distance : pSlot->distance;
    // The far node's list has to exist before probability is taken from the slot, as the overflow
    // is added to it.
    if (t->xferList[iFar] == nullptr) {
        const int iResult = vpPLSegGetSuccessors(pPL, t, iFar, 1);
        if (iResult < 0) {
            return VP_ERR_TRACE(hErr, iResult, "vpPLSegGetSuccessors failed");
        }
    }
    const int32_t span = pCtx->span;
    // Splits by length. For a segment of 1000, a slot at 800 going right and a span of 500, w is
    // 200; of a probability of 500, d = 300 moves on and 200 stays.
    const auto d = static_cast<int32_t>(static_cast<int64_t>(span - w) * pSlot->probability / span);
    pSlot->probability -= d;
    int iResult = vpPLXferListAddProb(hErr, t->xferList[iFar], d);
    if (iResult < 0) {
        return iResult;
    }
    // The inner part is rated in a copy with the shortened span, so the caller's context keeps its
    // full span. The results are then copied back one by one; a new result field needed by callers
    // must be added there too.
    SlotUpdateCtx inside = *pCtx;
    inside.span = w;
    iResult = SlotUpdate(pSlot, &inside, &pPL->flData, true);
    pCtx->bestProb = inside.bestProb;
    pCtx->bestDist = inside.bestDist;
    pCtx->bestHeading = inside.bestHeading;
    pCtx->position[0] = inside.position[0];
    pCtx->position[1] = inside.position[1];
    pCtx->candSegment = inside.candSegment;
    pCtx->candDirection = inside.candDirection;
    pCtx->lastHdgProb = inside.lastHdgProb;
    pCtx->lastPosProb = inside.lastPosProb;
    pCtx->cmFactor = inside.cmFactor;
    return iResult;
}

int UpdateCandidateByXfer(PL* pPL, PLXfer* pXfer, int iNode, SlotUpdateCtx* pOwn, SlotUpdateCtx* pSucc)
{
    const int32_t P = pXfer->pending.probability;
    if (P <= 0) {
        // Without probability there is no candidate to offer, but the value still enters the
        // total.
        pPL->totalProb += P;
        return 0;
    }
    // Position, heading and candidate segment of the successor replace the own ones, so the calls
    // below can work from pOwn whichever side was chosen.
    if (successorSide(pPL, pOwn->segment->exitCount[iNode], pOwn, pSucc)) {
        pOwn->bestDist = pSucc->bestDist;
        pOwn->bestHeading = pSucc->bestHeading;
        pOwn->position[0] = pSucc->position[0];
        pOwn->position[1] = pSucc->position[1];
        pOwn->candSegment = pSucc->candSegment;
        pOwn->candDirection = pSucc->candDirection;
    }
    vpPLSegUpdateBestSlot(pOwn->candSegment, &pXfer->pending, pOwn);
    const int iResult = vpPLCandidateOfferSlot(pPL, &pXfer->pending, pOwn);
    pPL->totalProb += P;
    return iResult;
}

// The right node is done first, and an error there leaves the left node untouched.
int vpPLSegConvolveXfer_CB(utList_o*, void* pItem, void* pArgument, void*)
{
    auto* pPL = static_cast<PL*>(pArgument);
    auto* s = static_cast<PLSegment*>(pItem);
    const int iResult = convolveNode(pPL, s, PL_NODE_RIGHT);
    return iResult < 0 ? iResult : convolveNode(pPL, s, PL_NODE_LEFT);
}
