// The segments and DR positions the on-road decision reads: the best segments of the L pool, the
// DR start position as feedback position and the DR displacement of the cycle.
#include <cmath>

#include "utlist.h"
#include "zel/pos/vp/geometry/vpgeometry.h"
#include "zel/pos/vp/vperrorhandling.h"
#include "zel/pos/vp/vppl.h"
#include "zel/pos/vp/vpplitems.h"
#include "zel/pos/vp/vpplonroadstatus.h"
#include "zel/pos/vp/vpplsegment.h"
#include "zel/pos/vp/vpplutil.h"

namespace {

// Supplies the on-road decision with its inputs: the best segments of a pool list, a feedback
// position built from the stored DR start, and the distance the DR deltas of the cycle cover on
// the map. The three functions do not call each other, but the displacement is what moves the DR
// start that the feedback position later reads. Positions are in 1e-5 degree and distances in cm,
// so cosLat enters wherever longitude is involved.
constexpr double kFeedbackVariance = 500.0;    // (1e-5 degree)^2
constexpr float kTinyCosLat = 1.1920929e-7f;
constexpr double kEarthRadiusCm = 6.378137e8;
constexpr double kRadToFixed = 5729577.951;    // 1e-5 degree per radian
const char* const kTxtDRInvalid = "DR is Invalid";

bool betterPosition(const PLSegPosEval& e, const PLSegPosEval& best)
{
    return e.m_ProbSegmentPos > best.m_ProbSegmentPos ||
           (e.m_ProbSegmentPos == best.m_ProbSegmentPos && e.m_ProbSegmentPPoint > best.m_ProbSegmentPPoint);
}

}  // namespace

void vpplSelectBestSegments(PL* pPL, utList_o* hList, PLSegment** ppCheck, PLSegment** ppProbe)
{
    PLSegment* bestPos = nullptr;
    PLSegment* bestProbe = nullptr;
    PLSegment* nearest = nullptr;
    // The list counts from 1; a null or empty list leaves all three choices null, and the null
    // entries are stored as well.
    const int32_t n = hList != nullptr ? utListSize(hList) : 0;
    for (int32_t i = 1; i <= n; ++i) {
        PLSegment* s = vpplSegmentAt(hList, i);
        if (s == nullptr) {
            continue;
        }
        const PLSegPosEval& e = s->drEvalRecord;
        if (bestPos == nullptr || betterPosition(e, bestPos->drEvalRecord)) {
            bestPos = s;
        }
        if (bestProbe == nullptr || e.m_ProbSegmentPPoint > bestProbe->drEvalRecord.m_ProbSegmentPPoint) {
            bestProbe = s;
        }
        // A segment without a lateral distance is never the nearest one.
        if (e.positiveSlots >= 1 && e.m_DistPosToSegment != VP_INVALID_VALUE &&
            (nearest == nullptr || e.m_DistPosToSegment < nearest->drEvalRecord.m_DistPosToSegment)) {
            nearest = s;
        }
    }
    pPL->onRoadBestSeg[PL_BEST_POSITION_SEG] = bestPos;
    pPL->onRoadBestSeg[PL_BEST_PROBE_SEG] = bestProbe;
    const OnOffRoad& o = pPL->onOffRoad;
    // A check segment is handed out only off the steady on-road state or once the ratio falls
    // below the first limit; otherwise it is null. If no segment has a usable lateral distance,
    // the best probe segment stands in.
    const bool bCheck = o.InternalState != PL_ROAD_ON || pPL->probRatio < o.ratios[0];
    *ppCheck = bCheck ? (nearest != nullptr ? nearest : bestProbe) : nullptr;
    *ppProbe = bestProbe;
}

int vpplDRFeedbackPosition(PL* pPL, FLPositionInfo* pOut)
{
    utErrList_o* hErr = pPL->utilities.hErrList;
    const OnOffRoad& o = pPL->onOffRoad;
    if (o.DRValid == 0) {
        *pOut = FLPositionInfo{0, 0, {-1.0, -1.0, -1.0, -1.0}};
        return VP_ERR_FAIL(hErr, VP_ERR_SIG_PL, kTxtDRInvalid);
    }
    const float c = pPL->cosLat;
    // A degree of longitude shrinks with the cosine of the latitude, so its variance grows by the
    // inverse square: cosLat 0.5 turns 500 into 2000. Near the poles the plain value avoids a
    // division by almost zero.
    const double lonVar = std::fabs(c) <= kTinyCosLat ? kFeedbackVariance : kFeedbackVariance / (c * c);
    *pOut = FLPositionInfo{o.DRPosStart[0], o.DRPosStart[1], {kFeedbackVariance, 0.0, 0.0, lonVar}};
    const FLPositionInfo& dr = pPL->flData.dr;
    if (vpplIsPositionValid(&dr, 1) != 0) {
        // A valid current DR position can only tighten the variances, latitude in slot 0 and
        // longitude in slot 3; the position itself stays the DR start.
        pOut->adCovariance[0] = std::min(dr.adCovariance[0], kFeedbackVariance);
        pOut->adCovariance[3] = std::min(pOut->adCovariance[3], dr.adCovariance[3]);
    } else {
        (void)VP_ERR_SET(hErr, UT_ERR_SEV_WARNING, VP_ERR_VALUE, kTxtDRInvalid);
    }
    return 0;
}

int vpplDRDisplacement(PL* pPL, const PLFLData* pData, int32_t* pDLat, int32_t* pDLon)
{
    *pDLat = 0;
    *pDLon = 0;
    DRDeltaInfo* pDeltas = nullptr;
    int32_t n = 0;
    if (pPL->flCallBacks.pfGetDRDeltaInfo != nullptr) {
        const int iResult = pPL->flCallBacks.pfGetDRDeltaInfo(pPL->flCallBacks.hFL, &pDeltas, &n);
        if (iResult < 0) {
            return VP_ERR_TRACE(pPL->utilities.hErrList, iResult, "FLGetDRDeltaInfoCB failed");
        }
    }
    const double c = pPL->cosLat;
    // No deltas, no valid starting heading or no positive cosine means a displacement of zero,
    // which is a success and not an error.
    if (pDeltas == nullptr || pData->prevDrHdgValid == 0 || c <= 0.0) {
        return 0;
    }
    double psi = pData->prevDrHdg * VP_HEADING_TO_RAD;
    double north = 0.0;
    double east = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        // The turn is added before the distance, so each step is laid along the heading at its
        // end. A step of 1000 cm due north comes to about 9 units of latitude; due east at cosLat
        // 0.5 it is about 18 units of longitude.
        psi += pDeltas[i].dHeadingChange;
        north += pDeltas[i].i32Distance * std::cos(psi);
        east += pDeltas[i].i32Distance * std::sin(psi);
    }
    *pDLat = static_cast<int32_t>(std::lround(north / kEarthRadiusCm * kRadToFixed));
    *pDLon = static_cast<int32_t>(std::lround(east / (c * kEarthRadiusCm) * kRadToFixed));
    return 0;
}
