// SlotUpdate and the position and heading probabilities.
#include "zel/pos/vp/vpplslotupdate.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "utlist.h"
#include "zel/pos/vp/geometry/vpgeometry.h"
#include "zel/pos/vp/vperrorhandling.h"
#include "zel/pos/vp/vplogger.h"
#include "zel/pos/vp/vplistview.h"
#include "zel/pos/vp/vppl.h"
#include "zel/pos/vp/vpplitems.h"
#include "zel/pos/vp/vpplpool.h"
#include "zel/pos/vp/vpplprob.h"
#include "zel/pos/vp/vpplsegment.h"
#include "zel/pos/vp/vpplslot.h"
#include "zel/pos/vp/vpplxslt.h"

namespace {

/// A probe slot whose whole span agrees with the fusion layer: noted in the debug log.
constexpr int32_t kProbeFullIntegral = 512;
const char* const kTxtProbeFullIntegral = "SlotUpdate: m_ProbSegment 512";

// Also the largest distance from a shape point at which its turn still widens a piece's heading
// rate, and the limit up to which the turn search follows successors.
constexpr int32_t kNearNode = 1500;       // cm: a span this close to a node is rated as near it
constexpr int32_t kMaxAngleReach = -20000;  // cm: how far behind the node a slot may start
constexpr float kBehindFactor = 0.35f;    // variance share of a node behind the slot
constexpr float kAheadFactor = 0.72f;     // of a node ahead, and of the shape's own turns
constexpr double kSlotEpsilon = 2.22e-16;
// Both ratings scale a variance-normalised squared deviation by 512, so a deviation of one
// standard deviation scores 512 before the probability lookup.
constexpr double kScoreScale = 512.0;
constexpr int32_t kPitchPerSlope = 45;    // millidegrees of pitch per mille of slope

// Folds a difference of two headings into (-180°, 180°]; -180° becomes +180°. It corrects by one
// full turn at most, which is enough when both headings lie in [0°, 360°): 350000 - 10000 = 340000
// gives -20000.
int32_t fold180(int32_t a)
{
    if (a <= -VP_HEADING_HALF) {
        return a + VP_HEADING_FULL;
    }
    if (a > VP_HEADING_HALF) {
        return a - VP_HEADING_FULL;
    }
    return a;
}

int32_t turn180(int32_t h)
{
    return h >= VP_HEADING_HALF ? h - VP_HEADING_HALF : h + VP_HEADING_HALF;
}

struct NodeVariances {
    // pos widens the rating when the map heading lies above the FL heading, neg when it lies
    // below; vpPLHdgProb picks one by the sign of the deviation.
    float pos = 0.0f;
    float neg = 0.0f;
};

// The turn extremes of a segment's end; with exactly one successor entry 0 counts as a right angle.
void endExtremes(const PLSegment* s, int node, int32_t* pLeft, int32_t* pRight)
{
    *pLeft = s->maxLeftTurn[node];
    *pRight = s->maxRightTurn[node];
    if (s->succCount[node] == 1) {
        *pLeft = *pLeft == 0 ? -VP_HEADING_QUARTER : *pLeft;
        *pRight = *pRight == 0 ? VP_HEADING_QUARTER : *pRight;
    }
}

// True the first time the turn-extreme search reaches a pool segment (one per link).
bool firstVisit(PL* pl, const PLSegment* t)
{
    // This is what ends the recursion on looped roads. A new search must clear the set first, as
    // nodeVariances does, or links seen by the previous search would not be followed.
    std::vector<const PLSegment*>& visited = pl->visitedSet;
    if (std::find(visited.begin(), visited.end(), t) != visited.end()) {
        return false;
    }
    visited.push_back(t);
    return true;
}

// The memo entry of a search from a segment's end: the search sees the distance only as at least
// kMaxAngleReach.
PLTurnMemo& turnMemoOf(PL* pl, const PLSegment* s, int node, int32_t reach)
{
    // The result is only a place in a fixed-size table: different searches can share an entry and
    // overwrite each other, so the caller must compare the stored segment, node, distance and
    // generation before using it.
    const auto key = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(s) >> 4) * 0x9E3779B97F4A7C15ull ^
                     static_cast<uint64_t>(static_cast<uint32_t>(reach)) * 0xC2B2AE3D27D4EB4Full ^
                     static_cast<uint64_t>(node);
    return pl->turnMemo[(key >> 32) % PL_TURN_MEMO_SIZE];
}

// Variances of the most extreme turns at a node, extended through short successors: behind the
// slot they widen less than ahead. A search already made in the same segment graph is not repeated.
int nodeVariances(PL* pl, PLSegment* s, int node, int32_t distance, bool bBehind, NodeVariances* pOut)
{
    int32_t left = 0;
    int32_t right = 0;
    // vpPLFindMaxAngles applies the same lower limit, so distances of -35000 and -20000 give the
    // same turns and may share one memo entry.
    const int32_t reach = std::max(distance, kMaxAngleReach);
    PLTurnMemo* pMemo = &turnMemoOf(pl, s, node, reach);
    // The generation is part of the match because turns found in an earlier segment graph may no
    // longer hold, even when the segment pointer is the same.
    if (pMemo->segment == s && pMemo->node == node && pMemo->distance == reach &&
        pMemo->generation == pl->graphGeneration) {
        left = pMemo->left;
        right = pMemo->right;
    } else {
        // The search only extends the extremes it is given, so they must start with the segment's
        // own turns at this node.
        endExtremes(s, node, &left, &right);
        pl->visitedSet.clear();
        const int iResult = vpPLFindMaxAngles(pl, s, node, distance, &left, &right);
        // On failure the memo entry keeps its former content, so an incomplete search is never
        // reused.
        if (iResult < 0) {
            return VP_ERR_TRACE(pl->utilities.hErrList, iResult, "vpPLFindMaxAngles failed");
        }
        *pMemo = PLTurnMemo{s, pl->graphGeneration, reach, left, right, node};
    }
    // Squared as float because 180000² is far beyond 32 bits. For a node ahead the left extreme
    // widens the positive side: a vehicle already turning left has an FL heading below the map
    // heading. For a node behind the two extremes change sides. A 90° turn ahead gives 0.72 ×
    // 90000², about 5.8e9.
    const float l2 = static_cast<float>(left) * static_cast<float>(left);
    const float r2 = static_cast<float>(right) * static_cast<float>(right);
    *pOut = bBehind ? NodeVariances{kBehindFactor * r2, kBehindFactor * l2} : NodeVariances{kAheadFactor * l2, kAheadFactor * r2};
    return 0;
}

const PLSubSeg* subSegOf(const VPListView& subSegs, int32_t i)
{
    return static_cast<const PLSubSeg*>(vpListViewAt(subSegs, i));
}

// Prefers the smoothed heading and reverses it for travel from right to left. The invalid marker
// is passed on unturned, because vpPLHdgProb must still recognise it.
int32_t mapHeadingOf(const PLSubSeg* p, int32_t direction)
{
    const int32_t h = p->smoothHeading != VP_INVALID_VALUE ? p->smoothHeading : p->heading;
    return direction == VP_RIGHT_TO_LEFT && h != VP_INVALID_VALUE ? turn180(h) : h;
}

void rate3D(PLSlot* slot, const SlotUpdateCtx* ctx, const PLFLData* fl, const PLSubSeg* i0, int32_t e)
{
    const PLSegment* s = ctx->segment;
    const bool bReverse = ctx->direction == VP_RIGHT_TO_LEFT;
    const int32_t slope = vpPLSubSegGetSlope(i0);
    // For the 3D rating mapHeading holds the map's pitch in travel direction and flHeading the
    // FL's pitch, not compass headings. A slope of 20 per mille gives 900 millidegrees, or -900
    // from right to left.
    slot->mapHeading = kPitchPerSlope * slope * (bReverse ? -1 : 1);
    // Stays at full probability when the FL has no valid pitch, so a missing pitch does not count
    // against the slot.
    slot->probability3D = PL_PROB_ONE;
    if (fl->height.pitchValid != 0) {
        PLFLHeadingRecord pitch;
        pitch.valid = 1;
        pitch.heading = fl->height.pitch;
        pitch.variance = fl->height.pitchVarCopy;
        slot->probability3D = vpPLHdgProb(slot->mapHeading, 0, 0.0f, 0.0f, ctx->pl, 0.0f, &pitch, false,
                                          PL_PITCH_THRESHOLD);
    }
    slot->flHeightStart = VP_INVALID_VALUE;
    slot->flHeight = fl->height.heightValid != 0 ? fl->height.height : VP_INVALID_VALUE;
    // Continues the height of the shape point before the span along its slope: 2000 cm past the
    // point at 50 per mille adds 100. Driving from right to left, the height of the last shape
    // point is then subtracted, so the value is relative to the end where travel enters the
    // segment.
    slot->mapRelativeHeight = i0->height + std::abs(e - i0->endDist) * slope / 1000;
    if (bReverse) {
        if (const PLSubSeg* last = vpplSubSegAt(s, -1)) {
            slot->mapRelativeHeight -= last->height;
        }
    }
    slot->flHeading = fl->height.pitch;
    int32_t grade = vpPLSubSegGetGradeType(i0);
    // Grade types 1 and 2 change places when the segment is driven backwards; other types do not
    // depend on the direction.
    if (bReverse && (grade == 1 || grade == 2)) {
        grade = 3 - grade;
    }
    slot->gradeType = static_cast<uint8_t>(grade);
}

void rateRoadClass(PLSlot* slot, const SlotUpdateCtx* ctx, bool bWrongWay)
{
    const PLSegment* s = ctx->segment;
    const PL* pl = ctx->pl;
    // Wrong-way travel scales the probability by the one-way factor, or by four tenths of it on
    // the stricter roads. With a factor of 500, a strict road uses 200 and a probability of 800
    // becomes 800 × 200 / 1024 = 156. The division truncates, so small probabilities can drop to
    // 0.
    if (bWrongWay && slot->probability != 0) {
        const bool bStrict = s->typeB != 0 || s->isType1 != 0 || s->attr24 != 0 || s->laneCount > 1;
        const int64_t factor = bStrict ? (4 * pl->oneWayTravelFactor) / 10 : pl->oneWayTravelFactor;
        slot->probability = static_cast<int32_t>(slot->probability * factor / PL_PROB_ONE);
    }
    // Applied on top of the wrong-way factor, to segments whose category shares no bit with the
    // mask.
    if (slot->probability != 0 && (s->roadCategory & pl->categoryMask) == 0) {
        slot->probability = static_cast<int32_t>(static_cast<int64_t>(slot->probability) * s->matchWeight / PL_PROB_ONE);
    }
}

// Keeps the largest probability integral of the update in the segment's evaluation records.
void keepIntegral(PLSegment* s, const PLSlot* slot, int32_t m, int32_t direction)
{
    // Probe slots never touch the DR record; they count only in a GPS evaluation record. The
    // strict comparison lets the first direction win a tie, and nothing here resets the records,
    // so the maximum runs on across slots.
    if (slot->slotId != PL_PROBE_SLOT_ID) {
        if (m > s->drEvalRecord.m_ProbSegment) {
            s->drEvalRecord.m_ProbSegment = m;
            s->drEvalRecord.m_BestTravelDir = direction;
        }
    } else if (s->gpsEvalRecord.kind == PL_EVAL_GPS && m > s->gpsEvalRecord.m_ProbSegment) {
        s->gpsEvalRecord.m_ProbSegment = m;
        s->gpsEvalRecord.m_BestTravelDir = direction;
        // Equality is reached when every piece of a 512 cm span rates 1024, since each piece then
        // adds exactly its own length.
        if (m == kProbeFullIntegral) {
            VP_LOG(zel::pos::vp::vpLoggerInstance(), zel::common::logging::LogLevel::Debug, kTxtProbeFullIntegral);
        }
    }
}

}  // namespace

PLFLPositionRecord vpPLFLPositionOf(const PLFLData* pData)
{
    PLFLPositionRecord r;
    r.valid = pData->drPosValid;
    r.position[0] = pData->drPosCopy[0];
    r.position[1] = pData->drPosCopy[1];
    // The record holds three information terms, so drInfo must not have more entries than that.
    std::copy(std::begin(pData->drInfo), std::end(pData->drInfo), r.info);
    return r;
}

PLFLHeadingRecord vpPLFLHeadingOf(const PLFLData* pData)
{
    PLFLHeadingRecord r;
    r.valid = pData->drHdgValid;
    r.heading = pData->drHdg;
    r.variance = pData->drHdgVarW;
    return r;
}

// Scores the offset from the FL position as a quadratic form of the information terms: info[2]
// weights longitude, info[0] latitude, and info[1] is applied once to the mixed product. Without a
// valid FL position the score stays 0, the same as for an exact match.
int32_t vpPLPosProb(const int32_t* pPosition, const PL* pPL, const PLFLPositionRecord* pFL)
{
    int32_t score = 0;
    if (pFL->valid != 0) {
        const auto dlon = static_cast<float>(pFL->position[0] - pPosition[0]);
        const auto dlat = static_cast<float>(pFL->position[1] - pPosition[1]);
        const float q = pFL->info[2] * dlon * dlon + pFL->info[0] * dlat * dlat + pFL->info[1] * dlon * dlat;
        score = vpPLScoreFromReal(static_cast<double>(q * 512.0f));
    }
    return vpPLProbLookup(pPL, score);
}

// The squared deviation, divided by the sum of the turn, segment and FL variances, becomes a score
// for the probability table. The tolerance works on one side only: its sign tells which deviations
// it excuses. With a tolerance of 3000, a deviation of 2000 returns 1024 at once and one of 9000
// is rated as 6000.
int32_t vpPLHdgProb(int32_t i32MapHeading, int32_t i32Tolerance, float fPosVar, float fNegVar, const PL* pPL,
                    float fSegVar, const PLFLHeadingRecord* pFL, bool bSubtract, double dThreshold)
{
    // A missing heading on either side is treated like a perfect match, with score 0.
    if (i32MapHeading == VP_INVALID_VALUE || pFL->valid == 0) {
        return vpPLProbLookup(pPL, 0);
    }
    int32_t dev = fold180(i32MapHeading - pFL->heading);
    const int32_t t = i32Tolerance;
    float sideVar = dev >= 0 ? fPosVar : fNegVar;
    if (dev > 0 && t > 0) {
        if (dev <= t) {
            return PL_PROB_ONE;
        }
        dev -= t;
        sideVar = fPosVar;
    } else if (dev < 0 && t < 0) {
        if (dev >= t) {
            return PL_PROB_ONE;
        }
        dev -= t;
        sideVar = fNegVar;
    }
    const double dev2 = static_cast<double>(dev) * dev;
    int32_t score = 0;
    // Inside the dead band the score stays 0: with the heading threshold of 2.5e7, a deviation of
    // 4000 (1.6e7) costs nothing. Without bSubtract, as the callers here have it, the whole square
    // counts once the band is left, so the score jumps at its edge.
    if (!(dev2 < dThreshold)) {
        const double g = bSubtract ? dev2 - dThreshold : dev2;
        const double h = static_cast<double>(sideVar) + fSegVar + pFL->variance;
        // With no variance at all the square is used undivided, which avoids a division by zero.
        score = vpPLScoreFromReal((std::fabs(h) <= kSlotEpsilon ? g : g / h) * kScoreScale);
    }
    return vpPLProbLookup(pPL, score);
}

// Walks the successors depth first and widens *pLeft (negative turns) and *pRight (positive turns)
// by the extremes at each one's far end. Turns are compared, not added up along the path. Callers
// preset both values and clear the visited set.
int vpPLFindMaxAngles(PL* pPL, PLSegment* pSegment, int iNode, int32_t i32Distance, int32_t* pLeft, int32_t* pRight)
{
    utList_o* hXfers = pSegment->xferList[iNode];
    const int32_t n = hXfers != nullptr ? utListSize(hXfers) : 0;
    for (int32_t i = 1; i <= n; ++i) {
        PLXfer* x = vpPLXferAt(hXfers, i);
        // Skips the entry that leads back onto the same link.
        if (x == nullptr || x->targetId == pSegment->linkId) {
            continue;
        }
        PLSegment* t = nullptr;
        const int iResult = vpPoolFindOrAddPLSeg(pPL, &x->poolIndex, &t, VPDBId(x->targetId));
        if (iResult < 0 || t == nullptr) {
            continue;  // a link the map cannot give widens nothing
        }
        // The distance from the slot to the successor's far end. With 400 cm to the node, a
        // successor of 900 cm ends at 1300 and counts; a further one of 300 cm would end at 1600
        // and is left out, along with what lies behind it.
        const int64_t l = static_cast<int64_t>(std::max(i32Distance, kMaxAngleReach)) + t->length;
        if (l > kNearNode) {
            continue;
        }
        // The end of the successor that is not the shared node, where the path goes on.
        const int far = t->nodeId[PL_NODE_LEFT] == pSegment->nodeId[iNode] ? PL_NODE_RIGHT : PL_NODE_LEFT;
        int32_t left = 0;
        int32_t right = 0;
        endExtremes(t, far, &left, &right);
        *pLeft = std::min(*pLeft, left);
        *pRight = std::max(*pRight, right);
        // The extremes above are merged on every encounter; only the descent is limited to the
        // first one.
        if (firstVisit(pPL, t)) {
            const int iNested = vpPLFindMaxAngles(pPL, t, far, static_cast<int32_t>(l), pLeft, pRight);
            if (iNested < 0) {
                return iNested;
            }
        }
    }
    return 0;
}

// The distance counts from the left node in both directions, and the span extends from it in
// travel direction. Touching the end still fits: length 1000, span 512 and distance 488.
bool vpPLSlotFitsInSeg(const PLSlot* pSlot, const PLSegment* pSegment, int32_t i32Span, int32_t i32Direction)
{
    if (i32Direction == VP_LEFT_TO_RIGHT) {
        return pSegment->length >= i32Span + pSlot->distance;
    }
    return pSlot->distance - i32Span >= 0;
}

namespace {

// Where the slot's span lies on the segment and the turn variances of the nodes it is near.
struct SlotReach {
    int32_t e = 0;  ///< cm: the span's start from the left node
    int32_t d = 0;  ///< cm: its end
    // The matching variances below are computed only when the flag is set; otherwise they stay 0
    // and pieceHeadingProb does not read them.
    bool bNearLeft = false;
    bool bNearRight = false;
    NodeVariances left;
    NodeVariances right;
};

// The span's shape: the enclosing shape points, its start and end on the shape and whether they lie
// close to a shape point.
struct SlotShape {
    int32_t i0 = 0;
    int32_t i1 = 0;
    int32_t n = 0;
    VPListView subSegs;
    const PLSubSeg* sub0 = nullptr;
    const PLSubSeg* sub1 = nullptr;
    // Points interpolated at the span's two ends; they replace the outer shape points in the
    // integration, so that only the covered length counts.
    PLSubSeg start;
    PLSubSeg end;
    bool bStartNearShape = false;
    bool bEndNearShape = false;
};

// The sums of the probabilities over the span, weighted by length.
struct SlotIntegral {
    int64_t m = 0;
    int64_t sumS = 0;
    int64_t sumU = 0;
};

int slotReachOf(PL* pl, PLSegment* s, const PLSlot* pSlot, const SlotUpdateCtx* pCtx, SlotReach* pReach)
{
    const int32_t direction = pCtx->direction;
    // The span in left-to-right order whatever the travel direction. Distance 1000 and span 512
    // give e = 1000, d = 1512 from left to right, and e = 488, d = 1000 from right to left.
    pReach->e = direction == VP_LEFT_TO_RIGHT ? pSlot->distance : pSlot->distance - pCtx->span;
    pReach->d = direction == VP_LEFT_TO_RIGHT ? pSlot->distance + pCtx->span : pSlot->distance;
    const int32_t rest = s->length - pReach->d;
    // A node counts as near within 15 m or within its junction's width, so a wide junction widens
    // the heading tolerance from further away.
    pReach->bNearLeft = pReach->e < kNearNode || pReach->e < s->junctionWidth[PL_NODE_LEFT];
    pReach->bNearRight = rest < kNearNode || rest < s->junctionWidth[PL_NODE_RIGHT];
    if (pReach->bNearLeft) {
        // From left to right the left node lies behind the slot; for the right node below it is
        // the other way round.
        const int iResult =
            nodeVariances(pl, s, PL_NODE_LEFT, pReach->e, direction == VP_LEFT_TO_RIGHT, &pReach->left);
        if (iResult < 0) {
            return iResult;
        }
    }
    if (pReach->bNearRight) {
        const int iResult = nodeVariances(pl, s, PL_NODE_RIGHT, rest, direction == VP_RIGHT_TO_LEFT, &pReach->right);
        if (iResult < 0) {
            return iResult;
        }
    }
    return 0;
}

int slotShapeOf(utErrList_o* hErr, const PLSegment* s, const SlotReach& reach, SlotShape* pShape)
{
    const int32_t e = reach.e;
    const int32_t d = reach.d;
    int iResult = vpFindEnclosingShapePts(hErr, s->subSegList, &pShape->i0, &pShape->i1, e, d);
    if (iResult < 0) {
        return VP_ERR_TRACE(hErr, iResult, "vpFindEnclosingShapePts failed");
    }
    const int32_t i0 = pShape->i0;
    const int32_t i1 = pShape->i1;
    if (i1 < i0) {
        return VP_ERR_SET(hErr, UT_ERR_SEV_FAILURE, VP_ERR_VALUE, "vpFindEnclosingShapePts failed");
    }
    pShape->n = vpListViewOf(s->subSegList, &pShape->subSegs);
    const PLSubSeg* sub0 = subSegOf(pShape->subSegs, i0);
    // Interpolation needs the shape piece at each end of the span, hence the neighbour after the
    // first point and the one before the last.
    const PLSubSeg* sub0Next = subSegOf(pShape->subSegs, i0 + 1);
    const PLSubSeg* sub1Prev = subSegOf(pShape->subSegs, i1 - 1);
    const PLSubSeg* sub1 = subSegOf(pShape->subSegs, i1);
    if (sub0 == nullptr || sub0Next == nullptr || sub1Prev == nullptr || sub1 == nullptr) {
        return VP_ERR_FAIL(hErr, VP_ERR_VALUE, "utListGetItem failed");
    }
    iResult = vpFindCoordinatesAndDist(hErr, sub0, sub0Next, e - sub0->endDist, &pShape->start);
    if (iResult >= 0) {
        iResult = vpFindCoordinatesAndDist(hErr, sub1Prev, sub1, d - sub1Prev->endDist, &pShape->end);
    }
    if (iResult < 0) {
        return VP_ERR_TRACE(hErr, iResult, "vpFindCoordinatesAndDist failed");
    }
    pShape->sub0 = sub0;
    pShape->sub1 = sub1;
    // Point indices start at 1. The first and last points of the segment are excluded, because
    // they have no neighbouring piece to turn from or into; the node variances cover the turns
    // there.
    pShape->bStartNearShape = i0 > 1 && e - sub0->endDist <= kNearNode;
    pShape->bEndNearShape = i1 < pShape->n && sub1->endDist - d <= kNearNode;
    return 0;
}

// The heading rate of one shape piece of map heading H: the best of the near nodes' turns and the
// piece's own turns in and out.
int32_t pieceHeadingProb(const SlotUpdateCtx* pCtx, const SlotReach& reach, int32_t H, int32_t turnIn,
                         int32_t turnOut, float segVar, const PLFLHeadingRecord& flHdg)
{
    const PL* pl = pCtx->pl;
    int32_t g = 0;
    if (reach.bNearLeft) {
        g = vpPLHdgProb(H, pCtx->headingTolerance, reach.left.pos, reach.left.neg, pl, segVar, &flHdg, false,
                        PL_HEADING_THRESHOLD);
    }
    if (reach.bNearRight) {
        g = std::max(g, vpPLHdgProb(H, pCtx->headingTolerance, reach.right.pos, reach.right.neg, pl, segVar, &flHdg,
                                    false, PL_HEADING_THRESHOLD));
    }
    // Turns in the same direction add up, opposite ones go to separate sides: +30000 in and +20000
    // out give pos = 50000 and a variance of 0.72 × 2.5e9 = 1.8e9. As for a node ahead, left turns
    // widen the positive side.
    const auto neg = static_cast<float>(std::min(turnIn, 0) + std::min(turnOut, 0));
    const auto pos = static_cast<float>(std::max(turnIn, 0) + std::max(turnOut, 0));
    return std::max(g, vpPLHdgProb(H, pCtx->headingTolerance, kAheadFactor * neg * neg, kAheadFactor * pos * pos, pl,
                                   segVar, &flHdg, false, PL_HEADING_THRESHOLD));
}

// Rates each shape piece of the span by heading and position, keeps the best piece in the context
// and sums the rates weighted by the pieces' lengths.
int integrateSlot(PLSlot* pSlot, SlotUpdateCtx* pCtx, const PLFLData* pData, bool bPerPiece, bool bWrongWay,
                  const SlotReach& reach, const SlotShape& shape, SlotIntegral* pSum)
{
    PL* pl = pCtx->pl;
    PLSegment* s = pCtx->segment;
    utErrList_o* hErr = pl->utilities.hErrList;
    const int32_t direction = pCtx->direction;
    const int32_t i0 = shape.i0;
    const int32_t i1 = shape.i1;
    const float segVar = vpPLSegGetMapHeadingVar(s, bWrongWay ? 1 : 0);
    const PLFLPositionRecord flPos = vpPLFLPositionOf(pData);
    const PLFLHeadingRecord flHdg = vpPLFLHeadingOf(pData);
    for (int32_t j = i0 + 1; j <= i1; ++j) {
        const bool bFirst = j == i0 + 1;
        const bool bLast = j == i1;
        // The first piece starts and the last one ends at an interpolated point; pieces between
        // them run from shape point to shape point.
        const PLSubSeg* prev = bFirst ? &shape.start : subSegOf(shape.subSegs, j - 1);
        const PLSubSeg* cur = bLast ? &shape.end : subSegOf(shape.subSegs, j);
        const PLSubSeg* next = bLast ? (shape.bEndNearShape ? subSegOf(shape.subSegs, i1 + 1) : &shape.end)
                                     : subSegOf(shape.subSegs, j + 1);
        if (prev == nullptr || cur == nullptr || next == nullptr) {
            return VP_ERR_FAIL(hErr, VP_ERR_VALUE, "utListGetItem failed");
        }
        int32_t position[2] = {pCtx->position[0], pCtx->position[1]};
        if (bPerPiece) {
            // The midpoint of the piece; halving before adding keeps the sum of two large
            // coordinates within 32 bits.
            position[0] = prev->longitude / 2 + cur->longitude / 2;
            position[1] = prev->latitude / 2 + cur->latitude / 2;
        }
        // A point carries the heading of the piece that ends at it. For the last piece that is
        // taken from the real shape point, not from the interpolated end.
        const int32_t H = mapHeadingOf(bLast ? shape.sub1 : cur, direction);
        const int32_t turnIn =
            fold180(cur->heading - (bFirst && shape.bStartNearShape ? shape.sub0->heading : prev->heading));
        const int32_t turnOut = fold180(next->heading - cur->heading);
        const int32_t S = pieceHeadingProb(pCtx, reach, H, turnIn, turnOut, segVar, flHdg);
        const int32_t U = vpPLPosProb(position, pl, &flPos);
        // Both rates are on a scale of 1024, so the product is scaled back: 768 and 512 give 384.
        const int32_t V = S * U / PL_PROB_ONE;
        pCtx->lastHdgProb = S;
        pCtx->lastPosProb = U;
        // On a tie the later piece wins. Since bestProb starts at 0, even a piece rated 0 fills in
        // the best distance and heading.
        if (V >= pCtx->bestProb) {
            pCtx->bestProb = V;
            pCtx->bestDist = (prev->endDist + cur->endDist) / 2;
            pCtx->bestHeading = H;
            pCtx->position[0] = position[0];
            pCtx->position[1] = position[1];
        }
        const int64_t h = static_cast<int64_t>(cur->endDist) - prev->endDist;
        // Each piece adds its rate times its length: 384 over 256 cm adds 96. The sum can
        // therefore reach the span's length in cm, but not exceed it, while rates stay within
        // 1024.
        pSum->m += V * h / PL_PROB_ONE;
        keepIntegral(s, pSlot, static_cast<int32_t>(pSum->m), direction);
        pSum->sumS += S * h / PL_PROB_ONE;
        pSum->sumU += U * h / PL_PROB_ONE;
    }
    return 0;
}

// Turns the sums into the slot's rates and, while the probabilities update, its new probability.
void applySlotIntegral(PLSlot* pSlot, SlotUpdateCtx* pCtx, const SlotIntegral& sum, int32_t ratio, bool bWrongWay)
{
    PL* pl = pCtx->pl;
    PLSegment* s = pCtx->segment;
    const auto span = static_cast<float>(pCtx->span);
    // Dividing by the span turns the sums into length-weighted means.
    pSlot->lastHdgProb = static_cast<float>(sum.sumS) / span;
    pSlot->lastPosProb = static_cast<float>(sum.sumU) / span;
    if (pl->bProbUpdate == 0) {
        // -1 marks the rates as not computed; the probability itself stays as it was.
        pSlot->lastCMProb = pSlot->probDeduct = pSlot->probPercentOfLastMax = -1.0f;
    } else {
        // k is the mean combined rate on the 1024 scale. A sum of 256 over a span of 512 gives k =
        // 512, which halves a probability of 800 to 400.
        const int64_t k = PL_PROB_ONE * sum.m / pCtx->span;
        pSlot->probability = static_cast<int32_t>((k * pSlot->probability) >> 10);
        pSlot->lastCMProb = 1.0f;
        pSlot->probDeduct = static_cast<float>(k) / PL_PROB_ONE;
        pSlot->probPercentOfLastMax = static_cast<float>(ratio) / PL_PROB_ONE;
        pCtx->cmFactor = PL_PROB_ONE;
        if ((pCtx->flags & PL_UPDATE_ROAD_CLASS) != 0) {
            rateRoadClass(pSlot, pCtx, bWrongWay);
        }
    }
    // Runs after all scaling, so the segment sums up final probabilities. Probe slots are left out
    // because they must not add weight to the segment. The sum is only added to here and has to be
    // cleared before a new round.
    if (pSlot->probability > 0 && pSlot->slotId != PL_PROBE_SLOT_ID) {
        s->probSum += pSlot->probability;
        ++s->drEvalRecord.positiveSlots;
    }
}

}  // namespace

// Locates the span and its shape first, then integrates the rates and applies them last, so an
// error on the way returns before the probability is changed.
int SlotUpdate(PLSlot* pSlot, SlotUpdateCtx* pCtx, const PLFLData* pData, bool bPerPiece)
{
    PL* pl = pCtx->pl;
    PLSegment* s = pCtx->segment;
    pCtx->bestProb = 0;
    pCtx->lastHdgProb = pCtx->lastPosProb = pCtx->cmFactor = -1;
    // An empty span ends the slot without an error; the later divisions by the span rely on this
    // exit.
    if (pCtx->span <= 0) {
        pSlot->probability = 0;
        return 0;
    }
    // A slot at 0 cannot recover, as updates only multiply. The context then keeps the -1 marks,
    // and its best distance and heading are not refreshed.
    if (pSlot->probability == 0) {
        return 0;
    }
    // Taken before the update changes the probability: 300 against a best candidate of 600 gives
    // 512. Without a best candidate it is 0.
    const int32_t ratio =
        pl->bestCandProb > 0 ? static_cast<int32_t>(static_cast<int64_t>(pSlot->probability) * PL_PROB_ONE / pl->bestCandProb) : 0;
    const int32_t direction = pCtx->direction;
    const bool bWrongWay = (direction == VP_LEFT_TO_RIGHT && s->allowedLeftToRight == 0) ||
                           (direction == VP_RIGHT_TO_LEFT && s->allowedRightToLeft == 0);
    SlotReach reach;
    int iResult = slotReachOf(pl, s, pSlot, pCtx, &reach);
    if (iResult < 0) {
        return iResult;
    }
    SlotShape shape;
    iResult = slotShapeOf(pl->utilities.hErrList, s, reach, &shape);
    if (iResult < 0) {
        return iResult;
    }
    // Needs the shape point before the span and the span's start, so it can only run once the
    // shape is known.
    if ((pCtx->flags & PL_UPDATE_RATE_3D) != 0) {
        rate3D(pSlot, pCtx, pData, shape.sub0, reach.e);
    }
    SlotIntegral sum;
    iResult = integrateSlot(pSlot, pCtx, pData, bPerPiece, bWrongWay, reach, shape, &sum);
    if (iResult < 0) {
        return iResult;
    }
    applySlotIntegral(pSlot, pCtx, sum, ratio, bWrongWay);
    return 0;
}
