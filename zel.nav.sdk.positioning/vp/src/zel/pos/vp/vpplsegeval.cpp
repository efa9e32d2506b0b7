// Segment evaluation against the DR and GPS positions.
#include "zel/pos/vp/vpplsegeval.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "utfix.h"
#include "utlist.h"
#include "zel/pos/vp/vperrorhandling.h"
#include "zel/pos/vp/vplogger.h"
#include "zel/pos/vp/vppl.h"
#include "zel/pos/vp/vpplsegment.h"
#include "zel/pos/vp/vpplslot.h"
#include "zel/pos/vp/vpplslotupdate.h"

namespace {

const char* const kTxtNoLocus = "no valid distToLocusCM";
const char* const kTxtBeyondShape = "distToLocusCM > segLengthCM";
const char* const kTxtBeyondLength = "distToLocusCM > pSegment->ulLength";
const char* const kTxtNoShapePoint = "Failed to get shape point from list";
const char* const kTxtInvalidDistance = "INVALID_DISTANCE == pPLSeg->m_DistPosFromLeftNode";

// Level of the GPS evaluation lines on the VP logger.
constexpr auto kEvalLogLevel = static_cast<zel::common::logging::LogLevel>(4);
// Both probes start from this same value, so the comparison in calcSegProb is decided by what
// SlotUpdate makes of each of them.
constexpr int32_t kProbeProbability = 512;

int32_t signedDistance(const VPFixedLatLon_t& a, const VPFixedLatLon_t& b, bool bNegative)
{
    const int32_t d = vpGeoDistanceLatLon(&a, &b);
    return bNegative ? -d : d;
}

// East and north components (cm, signed) of the vector X->Y.
void components(const VPFixedLatLon_t& x, const VPFixedLatLon_t& y, int32_t* pEast, int32_t* pNorth)
{
    // The mean latitude serves both ends of the east leg, so the leg is measured along one
    // parallel. The sum is formed in 64 bits because two fixed-point latitudes can exceed the
    // 32-bit range.
    const int32_t m = static_cast<int32_t>((static_cast<int64_t>(x.i32Lat) + y.i32Lat) / 2);
    *pEast = signedDistance({m, x.i32Lon}, {m, y.i32Lon}, y.i32Lon < x.i32Lon);
    *pNorth = signedDistance({x.i32Lat, x.i32Lon}, {y.i32Lat, x.i32Lon}, y.i32Lat < x.i32Lat);
}

// b - a; coordinates far out of range saturate instead of wrapping.
int32_t clampedDiff(int32_t b, int32_t a)
{
    const int64_t d = static_cast<int64_t>(b) - a;
    return static_cast<int32_t>(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, d)));
}

// Keeps the {lat, lon} order that the projection expects. The position records filled in
// vpplEvaluateSegment use {lon, lat} instead.
VPFixedLatLon_t pointOf(const PLSubSeg* p)
{
    return {p->latitude, p->longitude};
}

void logProbe(const PLSegment* s, const PLSegPosEval* e, bool bLeftToRight)
{
    VP_LOG(zel::pos::vp::vpLoggerInstance(), kEvalLogLevel,
           "calcSegProb"
               << " GPS pPLSeg: " << s->linkId << (bLeftToRight ? " SlotL2R " : " SlotR2L ") << " pSegPosEval: "
               << " m_ProbSegment: " << e->m_ProbSegment << " m_ProbSegmentPos: " << e->m_ProbSegmentPos
               << " m_ProbSegmentPPoint: " << e->m_ProbSegmentPPoint << " m_HeadingProb: " << e->m_HeadingProb
               << " m_DistPosToSegment: " << e->m_DistPosToSegment << " m_BestTravelDir: " << e->m_BestTravelDir);
}

}  // namespace

int32_t vpplProjectOnPiece(const VPFixedLatLon_t* pP, const VPFixedLatLon_t* pA, const VPFixedLatLon_t* pB,
                           int32_t* pAlong, int32_t* pLength, VPFixedLatLon_t* pFoot)
{
    const int32_t L = vpGeoDistanceLatLon(pA, pB);
    *pLength = L;
    int32_t t = 0;
    // A piece without length has no direction to divide by. t then stays 0 and the foot becomes A.
    if (L > 0) {
        int32_t abEast = 0;
        int32_t abNorth = 0;
        int32_t apEast = 0;
        int32_t apNorth = 0;
        components(*pA, *pB, &abEast, &abNorth);
        components(*pA, *pP, &apEast, &apNorth);
        // Dot product of A->P with the unit vector of A->B. Dividing by L before multiplying keeps
        // the product of two centimetre distances out of the fixed-point arithmetic.
        t = utFixMul(apNorth, utFixDiv(abNorth, L)) + utFixMul(apEast, utFixDiv(abEast, L));
    }
    *pAlong = t;
    // Only the foot is limited to the piece. *pAlong keeps the raw value, negative before A and
    // above L beyond B, so a caller has to clamp it before using it as a distance.
    if (t <= 0) {
        *pFoot = *pA;
    } else if (t >= L) {
        *pFoot = *pB;
    } else {
        // Fraction of the piece that lies before the foot: t = 250 on L = 1000 puts the foot a
        // quarter of the way from A to B in both coordinates.
        const int32_t h = utFixDiv(t, L);
        pFoot->i32Lat = pA->i32Lat + utFixMul(clampedDiff(pB->i32Lat, pA->i32Lat), h);
        pFoot->i32Lon = pA->i32Lon + utFixMul(clampedDiff(pB->i32Lon, pA->i32Lon), h);
    }
    return vpGeoDistanceLatLon(pP, pFoot);
}

int vpplDistanceToLocus(const PLSegment* pSegment, const VPFixedLatLon_t* pP, VPFixedLatLon_t* pFoot,
                        int32_t* pLateral, utErrList_o* hErr, int32_t* pAlong, int32_t* pIndex)
{
    // Such a segment reports success with the largest lateral distance, while foot, along-distance
    // and index are not written. Callers must therefore initialise those outputs, as
    // vpplEvaluateSegment does with zeros.
    if (pSegment->flag12 != 0) {
        *pLateral = std::numeric_limits<int32_t>::max();
        return 0;
    }
    // A missing list becomes -1 and takes the error path below. An existing list with no point or
    // one point is instead the warning case, because it has no piece to project on.
    const int32_t n = pSegment->subSegList != nullptr ? utListSize(pSegment->subSegList) : -1;
    PLSubSeg* first = nullptr;
    if (n < 0 || (n > 0 && !vpPLSegGetSubSeg(pSegment, 1, &first))) {
        return VP_ERR_FAIL(hErr, VP_ERR_VALUE, kTxtNoShapePoint);
    }
    if (n < 2) {
        *pIndex = 0;
        return VP_ERR_SET(hErr, UT_ERR_SEV_WARNING, VP_ERR_LOCUS, kTxtNoLocus);
    }
    VPFixedLatLon_t prev = pointOf(first);
    int64_t accumulated = 0;
    int32_t best = std::numeric_limits<int32_t>::max();
    int64_t bestAlong = -1;
    VPFixedLatLon_t bestFoot{};
    int32_t bestIndex = 0;
    for (int32_t i = 2; i <= n; ++i) {
        PLSubSeg* p = nullptr;
        if (!vpPLSegGetSubSeg(pSegment, i, &p)) {
            return VP_ERR_FAIL(hErr, VP_ERR_VALUE, kTxtNoShapePoint);
        }
        const VPFixedLatLon_t cur = pointOf(p);
        // A repeated point adds no length and has no direction. It is passed over, and prev stays
        // the start of the next real piece.
        if (cur.i32Lat == prev.i32Lat && cur.i32Lon == prev.i32Lon) {
            continue;
        }
        int32_t t = 0;
        int32_t L = 0;
        VPFixedLatLon_t foot{};
        const int32_t dist = vpplProjectOnPiece(pP, &prev, &cur, &t, &L, &foot);
        // The strict comparison keeps the earlier piece on a tie, for example when the shared
        // shape point of two pieces is the nearest point of both.
        if (dist < best) {
            best = dist;
            // Clamping t gives the distance of the foot itself. With a first piece of 400 cm and t
            // = 150 on the second, the result is 550 and the index is 3, the list position of the
            // point that ends the piece.
            bestAlong = accumulated + std::max(0, std::min(t, L));
            bestFoot = foot;
            bestIndex = i;
        }
        accumulated += L;
        prev = cur;
    }
    if (bestAlong < 0) {
        return VP_ERR_SET(hErr, UT_ERR_SEV_WARNING, VP_ERR_LOCUS, kTxtNoLocus);
    }
    if (bestAlong > accumulated) {
        return VP_ERR_SET(hErr, UT_ERR_SEV_WARNING, VP_ERR_LOCUS, kTxtBeyondShape);
    }
    // The result is still delivered after this warning. vpplEvaluateSegment limits the distance to
    // the segment length itself.
    if (bestAlong > pSegment->length) {
        (void)VP_ERR_SET(hErr, UT_ERR_SEV_WARNING, VP_ERR_LOCUS, kTxtBeyondLength);
    }
    *pFoot = bestFoot;
    *pLateral = best;
    *pAlong = static_cast<int32_t>(bestAlong);
    *pIndex = bestIndex;
    return 0;
}

int vpplEvaluateSegment(PL* pPL, const FLPositionInfo* pPosition, const PLSegment* pSegment, PLSegPosEval* pEval)
{
    utErrList_o* hErr = pPL->utilities.hErrList;
    const VPFixedLatLon_t p{pPosition->i32Lat, pPosition->i32Lon};
    VPFixedLatLon_t foot{};
    int32_t lateral = 0;
    int32_t along = 0;
    int32_t index = 0;
    const int iResult = vpplDistanceToLocus(pSegment, &p, &foot, &lateral, hErr, &along, &index);
    if (iResult < 0) {
        return iResult;
    }
    pEval->m_DistPosToSegment = lateral;
    // The upper limit is length - 1 because vpPLSegHeadingAtDist looks for a piece ending strictly
    // beyond the distance. On a segment of 1000 cm, a foot at the right node is stored as 999 and
    // still finds the last piece.
    pEval->m_DistPosFromLeftNode = std::min(std::max(0, along), pSegment->length - 1);
    pEval->projectedPoint[0] = foot.i32Lat;
    pEval->projectedPoint[1] = foot.i32Lon;
    (void)vpPLSegHeadingAtDist(pSegment, pEval->m_DistPosFromLeftNode, &pEval->subSegHeading);
    const double* c = pPosition->adCovariance;
    // Determinant of the 2x2 covariance. The record takes the three distinct elements of the
    // inverse matrix, with the position in {lon, lat} order.
    const double det = c[0] * c[3] - c[2] * c[1];
    PLFLPositionRecord record;
    record.valid = 1;
    record.position[0] = pPosition->i32Lon;
    record.position[1] = pPosition->i32Lat;
    record.info[0] = static_cast<float>(c[3] / det);
    record.info[1] = static_cast<float>(-c[2] / det);
    record.info[2] = static_cast<float>(c[0] / det);
    const int32_t footLonLat[2] = {foot.i32Lon, foot.i32Lat};
    pEval->m_ProbSegmentPos = vpPLPosProb(footLonLat, pPL, &record);
    return 0;
}

void vpplProbeSlots(const PL* pPL, const PLSegment* pSegment, const PLSegPosEval* pEval, PLSlot* pLeftToRight,
                    PLSlot* pRightToLeft, int32_t* pSpan)
{
    const int32_t length = pSegment->length;
    // The span cannot exceed the segment, so both probes fit on a segment shorter than the slot
    // length.
    const int32_t k = std::min(pPL->slotLength, length);
    const int32_t d = pEval->m_DistPosFromLeftNode;
    for (PLSlot* slot : {pLeftToRight, pRightToLeft}) {
        vpPLSlotPosInit(slot, 1);
        slot->slotId = PL_PROBE_SLOT_ID;
        slot->slotType = SLOT_XFERFOR;
        slot->probability = kProbeProbability;
    }
    // The left-to-right probe covers the span after its distance, the other one the span before
    // it, and both are shifted to stay on the segment. With length 1000, span 300 and d = 900 they
    // stand at 700 and 900; with d = 100 they stand at 100 and 300.
    pLeftToRight->distance = k <= length - d ? d : length - k;
    pRightToLeft->distance = std::max(k, d);
    *pSpan = k;
}

void vpPLSegEvalFromCtx(PLSegPosEval* pEval, const SlotUpdateCtx* pCtx, const PLSlot* pProbe)
{
    pEval->m_BestTravelDir = pCtx->direction;
    pEval->headingTolerance = pCtx->headingTolerance;
    pEval->span = pCtx->span;
    pEval->m_ProbSegmentPPoint = pProbe->probability;
    pEval->m_HeadingProb = pCtx->lastHdgProb;
    pEval->bestDist = pCtx->bestDist;
    pEval->bestHeading = pCtx->bestHeading;
    pEval->bestPosition[0] = pCtx->position[0];
    pEval->bestPosition[1] = pCtx->position[1];
}

int calcSegProb(PL* pPL, PLSegment* pSegment, PLSegPosEval* pEval, const PLFLData* pData)
{
    // Swaps {lat, lon} into the {lon, lat} order handed to the slot update. It is done before the
    // early return, so the copy is current even when no rating takes place.
    pEval->projectedPointCopy[0] = pEval->projectedPoint[1];
    pEval->projectedPointCopy[1] = pEval->projectedPoint[0];
    if (pPL->bProbUpdate == 0) {
        return 0;
    }
    pEval->m_ProbSegmentPPoint = 0;
    // An evaluation without a projection is recorded as an error, yet 0 is returned. The point
    // probability stays at the 0 set above.
    if (pEval->m_DistPosFromLeftNode == VP_INVALID_VALUE) {
        (void)VP_ERR_FAIL(pPL->utilities.hErrList, VP_ERR_NULL_ARG, kTxtInvalidDistance);
        return 0;
    }
    PLSlot probes[2];
    int32_t span = 0;
    vpplProbeSlots(pPL, pSegment, pEval, &probes[0], &probes[1], &span);
    SlotUpdateCtx ctx[2];
    bool ok[2] = {false, false};
    // The loop index doubles as the direction and as the index into probes, ctx and ok, so the
    // left-to-right probe has to stay at index 0.
    for (int dir = 0; dir < 2; ++dir) {
        ctx[dir].pl = pPL;
        ctx[dir].segment = pSegment;
        ctx[dir].direction = dir;
        ctx[dir].span = span;
        ctx[dir].position[0] = pEval->projectedPointCopy[0];
        ctx[dir].position[1] = pEval->projectedPointCopy[1];
        ok[dir] = SlotUpdate(&probes[dir], &ctx[dir], pData, false) >= 0;
    }
    if (!ok[0] && !ok[1]) {
        return 0;
    }
    if (pEval->kind == PL_EVAL_GPS) {
        logProbe(pSegment, pEval, true);
        logProbe(pSegment, pEval, false);
    }
    // With two usable probes the higher probability wins and a tie goes to left to right: 512
    // against 600 picks index 1, 600 against 600 picks index 0. If one update failed, the other
    // probe is taken whatever its value.
    const int chosen = ok[0] && ok[1] ? (probes[1].probability > probes[0].probability ? 1 : 0) : (ok[0] ? 0 : 1);
    vpPLSegEvalFromCtx(pEval, &ctx[chosen], &probes[chosen]);
    return 0;
}
