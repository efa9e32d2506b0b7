// The curvature metric: the track ring filled from the DR delta entries, the comparison walk
// along the segment's shape and the summed delta record of a cycle.
#include "zel/pos/vp/vpplcurv.h"

#include <cstdlib>

#include "utlist.h"
#include "zel/pos/vp/vperrorhandling.h"
#include "zel/pos/vp/vppl.h"
#include "zel/pos/vp/vpplitems.h"
#include "zel/pos/vp/vpplpool.h"
#include "zel/pos/vp/vpplsegment.h"
#include "zel/pos/vp/vpplsegx.h"
#include "zel/pos/vp/vpplxslt.h"

// The walk along the segment from piece i; at its end the walk goes on into the predecessors.
static int computeMetric(CMState* pState, PL* pPL, PLSegment* pSegment, int32_t i32Piece, int32_t i32Offset,
                         int32_t i32Direction, CMWalk* pWalk, int32_t i32Limit, int iStamp, int iDepth);

namespace {

const char* const kTxtCurvMetricDeltaInfo = "vpPLCurvMetric: FLGetDRDeltaInfoCB";
const char* const kTxtDeltaInfoCBFailed = "FLGetDRDeltaInfoCB failed";
const char* const kTxtSuccessors = "vpPLSegGetSuccessors failed";
const char* const kTxtXferSize = "utListSize failed per XferList";
const char* const kTxtFindOrAdd = "vpPoolFindOrAddPLSeg failed";
const char* const kTxtProcessTransfer = "CMComputeMetric: processTransferItem";
const char* const kTxtTransferSize = "processTransferItem: utListSize";
const char* const kTxtTransferMetric = "processTransferItem: CMComputeMetric";

constexpr int32_t kHalfTurnCentiDeg = 18000;  ///< 1/100 degree
constexpr int32_t kFullTurnCentiDeg = 36000;
constexpr int32_t kUTurnMinLength = 2000;  ///< cm of a segment that may be driven back
constexpr int32_t kBackFlowTravel = 15001;  ///< cm below which every transfer is followed
/// Deepest chain of predecessors one walk follows: links shorter than the pieces of track cannot
/// make the walk recurse without end.
constexpr int kMaxWalkDepth = 64;

using zel::nav::middleware::interface::types::routing::GlobalIntersectionId;

// Steps to the next newer slot and wraps from the last index to the first.
int32_t nextIndex(const CMBuf* b, int32_t i)
{
    return i == b->last ? b->first : i + 1;
}

// A missing callback, a null array or a negative count all end as zero entries with result 0, so
// callers can loop over the count without testing the pointer.
int readDeltas(PL* pPL, DRDeltaInfo** ppDeltas, int32_t* pCount, const char* pszText)
{
    utErrList_o* hErr = pPL->utilities.hErrList;
    *ppDeltas = nullptr;
    *pCount = 0;
    if (pPL->flCallBacks.pfGetDRDeltaInfo == nullptr) {
        return 0;  // no fusion layer installed: no entries
    }
    const int rc = pPL->flCallBacks.pfGetDRDeltaInfo(pPL->flCallBacks.hFL, ppDeltas, pCount);
    if (rc < 0) {
        return VP_ERR_TRACE(hErr, rc, pszText);
    }
    if (*ppDeltas == nullptr || *pCount < 0) {
        *pCount = 0;
    }
    return 0;
}

// End distance and heading of sub-segment i (1-based); false beyond the list.
bool subSeg(const PLSegment* pSegment, int32_t i, const PLSubSeg** ppSub)
{
    PLSubSeg* p = nullptr;
    if (!vpPLSegGetSubSeg(pSegment, i, &p)) {
        return false;
    }
    *ppSub = p;
    return true;
}

// Yields 0 for an index outside the list, so differences of end distances can be formed without a
// separate range test.
int32_t endDist(const PLSegment* pSegment, int32_t i)
{
    const PLSubSeg* p = nullptr;
    return subSeg(pSegment, i, &p) ? p->endDist : 0;
}

int32_t pieceHeading(const PLSegment* pSegment, int32_t i)
{
    const PLSubSeg* p = nullptr;
    return subSeg(pSegment, i, &p) ? p->heading : 0;
}

// The product is formed in 64 bits but returned in 32. At the largest folded deviation of 18000
// the length may reach 119304 before the result no longer fits.
int32_t absProduct(int32_t delta, int32_t length)
{
    const int64_t v = static_cast<int64_t>(delta) * length;
    return static_cast<int32_t>(v < 0 ? -v : v);
}

// The metric of a track shorter than D scaled to the full distance.
int32_t scaledToFull(int32_t metric, int32_t p, int32_t d)
{
    // No distance compared yet means there is no average to scale, and the division below would be
    // by zero.
    if (p < 1) {
        return metric;
    }
    // Dividing first gives the mean deviation as a whole number: metric 5000 over 300 is 16, which
    // for a full distance of 1000 gives 16000. The fraction is lost, but the intermediate value
    // stays small.
    return static_cast<int32_t>(static_cast<int64_t>(metric / p) * d);
}

// The walk carried into the target that leads into the segment at the common node; the limit
// tightens to a better result.
int carryInto(CMState* pState, PL* pPL, PLSegment* pTarget, const GlobalIntersectionId& node, int32_t i32Turn,
              const CMWalk& atNode, int32_t* pLimit, int iStamp, int iDepth)
{
    const int32_t n = vpplSubSegCount(pTarget);
    // The walk uses pieces 2 to n, so a target with fewer than two entries offers nothing to
    // compare and leaves the limit as it is.
    if (n < 2) {
        return n < 0 ? VP_ERR_TRACE(pPL->utilities.hErrList, n, kTxtTransferSize) : 0;
    }
    // The common node decides the end at which the target is entered: at its right node the walk
    // starts with piece n and runs left, otherwise with piece 2 and runs right.
    const bool bRight = pTarget->nodeId[PL_NODE_RIGHT] == node;
    // Working on a copy lets every target at the node start from the same distance, headings and
    // metric.
    CMWalk sub = atNode;
    sub.mH += i32Turn;
    // The distance reached at the node goes in as the offset, so distances keep counting along the
    // whole chain. With 4000 at the node and a first piece of 1500, the target's piece ends at
    // 5500.
    const int rc = computeMetric(pState, pPL, pTarget, bRight ? n : 2, atNode.mapD,
                                 bRight ? VP_RIGHT_TO_LEFT : VP_LEFT_TO_RIGHT, &sub, *pLimit, iStamp, iDepth + 1);
    if (rc < 0) {
        return VP_ERR_TRACE(pPL->utilities.hErrList, rc, kTxtTransferMetric);
    }
    // A walk given up for exceeding the limit comes back with a larger metric and is ignored here.
    // A better one lowers the limit, so the remaining targets are given up sooner.
    if (sub.metric < *pLimit) {
        *pLimit = sub.metric;
    }
    return 0;
}

// The walk's end at a node: it goes on into the links that lead into the segment there, through
// the segment's transfer list of that node; the result is the best of those walks, or L.
int walkPredecessors(CMState* pState, PL* pPL, PLSegment* pSegment, int32_t i32Direction, CMWalk* pWalk,
                     int32_t i32Limit, int iStamp, int iDepth)
{
    utErrList_o* hErr = pPL->utilities.hErrList;
    const int node = i32Direction == VP_LEFT_TO_RIGHT ? PL_NODE_RIGHT : PL_NODE_LEFT;
    // The copy must be taken before the metric is overwritten on the next line. From there on an
    // early return reports the limit, which callers read as no improvement.
    const CMWalk atNode = *pWalk;
    pWalk->metric = i32Limit;
    if (iDepth >= kMaxWalkDepth) {
        return 0;
    }
    if (pSegment->xferList[node] == nullptr) {
        // A missing transfer list is fetched only while the travelled total is below the limit;
        // after that the walk ends here.
        if (pPL->travelledTotal >= PL_CM_TRAVEL_LIMIT) {
            return 0;
        }
        const int rc = vpPLSegGetSuccessors(pPL, pSegment, node, 1);
        if (rc < 0) {
            return VP_ERR_TRACE(hErr, rc, kTxtSuccessors);
        }
        if (pSegment->xferList[node] == nullptr) {
            return 0;
        }
    }
    const int32_t n = utListSize(pSegment->xferList[node]);
    if (n < 0) {
        return VP_ERR_TRACE(hErr, n, kTxtXferSize);
    }
    const GlobalIntersectionId nodeId = pSegment->nodeId[node];
    int32_t limit = i32Limit;
    for (int32_t i = 1; i <= n; ++i) {
        PLXfer* x = vpPLXferAt(pSegment->xferList[node], i);
        // Once the travelled total reaches kBackFlowTravel, only transfers marked as back flow are
        // followed.
        if (x == nullptr || !(x->backFlow != 0 || pPL->travelledTotal < kBackFlowTravel)) {
            continue;
        }
        // A transfer back onto the same link is a U-turn. It is followed only if the segment is at
        // least 2000 cm long, the vehicle is on the road and it has been there for at least
        // onRoadDistanceReset.
        if (x->targetId == pSegment->linkId &&
            (pSegment->length < kUTurnMinLength || pPL->onOffRoad.IsOnRoad == 0 ||
             pPL->onOffRoad.DistanceOnRoad < pPL->onRoadDistanceReset)) {
            continue;
        }
        PLSegment* pTarget = nullptr;
        const int rc = vpPoolFindOrAddPLSeg(pPL, &x->poolIndex, &pTarget, VPDBId(x->targetId));
        if (rc < 0) {
            return VP_ERR_TRACE(hErr, rc, kTxtFindOrAdd);
        }
        // The pool may give no segment without reporting an error; that transfer is passed over
        // and the others are still tried.
        if (pTarget == nullptr) {
            continue;
        }
        // The stamp is set before the heading test, so targets rejected below carry the current
        // cycle as well.
        if (iStamp != 0) {
            pTarget->cycleStamp = pPL->cycleCounter;
        }
        // The transfer turns out of the segment into the target; the vehicle came the other way,
        // so its turn is the opposite one, in the walk's unit of 1/100 degree.
        const int32_t turn = -x->turnAngle / 10;
        // Targets that start more than a half turn away from the track are dropped before the
        // costly walk. With mH 1000 and turn -9000, a track heading of 9500 differs by 17500 and
        // passes, while 10500 differs by 18500 and does not.
        if (vpPLSegCanLeaveTowardsNode(pTarget, nodeId) && std::abs(atNode.sH - (turn + atNode.mH)) <= kHalfTurnCentiDeg) {
            const int rcWalk = carryInto(pState, pPL, pTarget, nodeId, turn, atNode, &limit, iStamp, iDepth);
            if (rcWalk < 0) {
                return VP_ERR_TRACE(hErr, rcWalk, kTxtProcessTransfer);
            }
        }
    }
    pWalk->metric = limit;
    return 0;
}

}  // namespace

// The ring starts with a single open sample, oldest and current being the same slot. The other
// slots need no reset, as CMBufAdd fills a slot before CMBufPrev can reach it.
void CMBufInit(CMBuf* pBuf)
{
    pBuf->first = 0;
    pBuf->last = PL_CM_BUF_SIZE - 1;
    pBuf->oldest = pBuf->first;
    pBuf->current = pBuf->first;
    pBuf->samples[pBuf->first] = CMSample();
}

void CMBufCopy(CMBuf* pDest, const CMBuf* pSource)
{
    *pDest = *pSource;
}

int32_t CMBufPrev(const CMBuf* pBuf, int32_t i32Sample)
{
    // This test has to precede the wrap: while the oldest sample sits in the first slot, stepping
    // back would otherwise land in a last slot that may not be filled yet.
    if (i32Sample == pBuf->oldest) {
        return -1;
    }
    return i32Sample == pBuf->first ? pBuf->last : i32Sample - 1;
}

// Deltas are summed into the open sample until distance and heading change both exceed their
// closing thresholds. A long straight drive therefore stays one sample, however far it goes.
void CMBufAdd(CMBuf* pBuf, const DRDeltaInfo& delta)
{
    CMSample& open = pBuf->samples[pBuf->current];
    const int32_t g = open.distance + delta.i32Distance;
    const int32_t k = open.headingChange + delta.i32HeadingChange;
    const uint32_t t = static_cast<uint32_t>(delta.i32TimeStamp);
    // The delta that crosses both thresholds is not added to the closed sample, which only takes
    // its time stamp; it becomes the start of the next sample.
    if (std::abs(g) > PL_CM_CLOSE_DIST && std::abs(k) > PL_CM_CLOSE_HEADING) {
        open.timeStamp = t;
        pBuf->current = nextIndex(pBuf, pBuf->current);
        // Reaching the oldest slot means the ring is full, so the oldest sample is given up before
        // its slot is overwritten.
        if (pBuf->current == pBuf->oldest) {
            pBuf->oldest = nextIndex(pBuf, pBuf->oldest);
        }
        pBuf->samples[pBuf->current] = CMSample{delta.i32Distance, delta.i32HeadingChange, t};
    } else {
        open = CMSample{g, k, t};
    }
}

// Folds once only, so the input must lie within -54000 to 54000 to end up within a half turn. A
// difference of 35000 becomes -1000, and exactly 18000 or -18000 stays unchanged.
int32_t CMFoldHeading(int32_t i32Diff)
{
    if (i32Diff > kHalfTurnCentiDeg) {
        return i32Diff - kFullTurnCentiDeg;
    }
    if (i32Diff < -kHalfTurnCentiDeg) {
        return i32Diff + kFullTurnCentiDeg;
    }
    return i32Diff;
}

int vpPLCurvMetric(PL* pPL)
{
    DRDeltaInfo* pDeltas = nullptr;
    int32_t n = 0;
    const int rc = readDeltas(pPL, &pDeltas, &n, kTxtCurvMetricDeltaInfo);
    if (rc < 0) {
        return rc;
    }
    // The sum covers the deltas of this call only and adds magnitudes, so turns of +300 and -300
    // give 600 and do not cancel. If the callback fails, the ring and the previous sum are left
    // alone.
    pPL->curvHeadingChangeSum = 0;
    for (int32_t j = 0; j < n; ++j) {
        CMBufAdd(&pPL->cmBuf, pDeltas[j]);
        pPL->curvHeadingChangeSum += std::abs(pDeltas[j].i32HeadingChange);
    }
    return 0;
}

int CMComputeMetric(CMState* pState, PL* pPL, PLSegment* pSegment, int32_t i32Piece, int32_t i32Offset,
                    int32_t i32Direction, CMWalk* pWalk, int32_t i32Limit, int iStamp)
{
    return computeMetric(pState, pPL, pSegment, i32Piece, i32Offset, i32Direction, pWalk, i32Limit, iStamp, 0);
}

int processTransferItem(CMState* pState, PL* pPL, PLSegment* pTarget,
                        const zel::nav::middleware::interface::types::routing::GlobalIntersectionId& node,
                        int32_t i32TurnAngle, const CMWalk* pWalk, int32_t* pLimit, int iStamp)
{
    // The caller's walk stays unchanged because carryInto copies it; the result arrives through
    // the limit, and only if it is better.
    return carryInto(pState, pPL, pTarget, node, i32TurnAngle, *pWalk, pLimit, iStamp, 0);
}

// Adds heading difference times length over stretches on which both track and road keep one
// heading. sampD and mapD are the distances at which the current track and road pieces end, and
// the nearer end closes the stretch. With p 0, sampD 600, mapD 400 and a difference of 500, the
// first stretch adds 500 * 400 = 200000 and p moves to 400.
static int computeMetric(CMState* pState, PL* pPL, PLSegment* pSegment, int32_t i32Piece, int32_t i32Offset,
                         int32_t i32Direction, CMWalk* pWalk, int32_t i32Limit, int iStamp, int iDepth)
{
    ++pState->calls;
    const CMBuf& buf = pPL->cmBuf;
    const int32_t n = vpplSubSegCount(pSegment);
    const bool bTowardsRight = i32Direction == VP_LEFT_TO_RIGHT;
    CMWalk& w = *pWalk;
    const int32_t d = w.maxDist;
    int32_t piece = i32Piece;
    int32_t next = 0;
    if (bTowardsRight) {
        w.mapD = endDist(pSegment, piece) - endDist(pSegment, piece - 1) + i32Offset;
        // A next of 0 marks the end of the segment, which works because the pieces walked are
        // numbered from 2.
        next = piece < n ? piece + 1 : 0;
    } else {
        w.mapD = piece == 2 ? endDist(pSegment, 2) + i32Offset
                            : endDist(pSegment, piece) - endDist(pSegment, piece - 1) + i32Offset;
        next = piece > 2 ? piece - 1 : 0;
    }
    for (;;) {
        int32_t delta = CMFoldHeading(w.sH - w.mH);
        // The track pieces that end before the road piece does.
        while (w.sampD < w.mapD) {
            w.metric += absProduct(delta, (w.sampD < d ? w.sampD : d) - w.p);
            ++pState->iterations;
            // Ends the walk either because it can no longer beat the limit or because the full
            // distance is covered. The caller tells the two apart by comparing the metric with the
            // limit.
            if (w.metric > i32Limit || w.sampD >= d) {
                return 0;
            }
            const CMSample& s = buf.samples[w.sample];
            // p must take the old end before sampD is moved on, since the next stretch begins
            // there.
            w.p = w.sampD;
            w.sampD += s.distance;
            w.sH += s.headingChange;
            const int32_t older = CMBufPrev(&buf, w.sample);
            if (older < 0) {
                // The track has run out at its oldest sample. The metric covers the distance up to
                // p, so it is scaled to the full distance to stay comparable with walks over a
                // longer track.
                w.metric = scaledToFull(w.metric, w.p, d);
                return 0;
            }
            w.sample = older;
            delta = CMFoldHeading(w.sH - w.mH);
        }
        // The road piece ends first.
        w.metric += absProduct(delta, (w.mapD < d ? w.mapD : d) - w.p);
        ++pState->iterations;
        if (w.metric > i32Limit || w.mapD >= d) {
            return 0;
        }
        w.p = w.mapD;
        if (next == 0) {
            break;
        }
        const int32_t lo = next < piece ? next : piece;
        const int32_t hi = next < piece ? piece : next;
        w.mapD += endDist(pSegment, hi) - endDist(pSegment, lo);
        // Piece headings are in 1/1000 degree and are divided by 10 for the walk. From 350000 to
        // 10000 the raw change is -34000, which folds to 2000. The change is taken from the lower
        // to the higher piece, so the walking direction only sets its sign.
        const int32_t change = CMFoldHeading((pieceHeading(pSegment, hi) - pieceHeading(pSegment, lo)) / 10);
        w.mH += bTowardsRight ? -change : change;
        piece = next;
        next = bTowardsRight ? (piece < n ? piece + 1 : 0) : (piece > 2 ? piece - 1 : 0);
    }
    return walkPredecessors(pState, pPL, pSegment, i32Direction, pWalk, i32Limit, iStamp, iDepth);
}

int vpplAccumulateDeltaInfo(PL* pPL, DRDeltaInfo* pSum)
{
    // Cleared before the callback is asked, so a failure or an empty list leaves a zeroed record
    // and not the caller's old values.
    vpFLGPSFixDeltaInfoClear(pSum);
    DRDeltaInfo* pDeltas = nullptr;
    int32_t n = 0;
    const int rc = readDeltas(pPL, &pDeltas, &n, kTxtDeltaInfoCBFailed);
    if (rc < 0) {
        return rc;
    }
    for (int32_t j = 0; j < n; ++j) {
        pSum->dHeadingChange += pDeltas[j].dHeadingChange;
        pSum->i32HeadingChange += pDeltas[j].i32HeadingChange;
        pSum->i32Distance += pDeltas[j].i32Distance;
        // The time is not summed: the last entry wins. Distances 120 and 130 with times 1000 and
        // 1100 give 250 at 1100.
        pSum->i32TimeStamp = pDeltas[j].i32TimeStamp;
    }
    return 0;
}
