// The gyro processor's on-road supervision, its re-alignment of map matching to GNSS and the
// switch into and out of GNSS-only operation.
#include <cmath>
#include <cstdlib>

#include "uterr.h"
#include "utlist.h"
#include "zel/pos/vp/geometry/vpgeometry.h"
#include "zel/pos/vp/vpangvelproc.h"
#include "zel/pos/vp/vpfl.h"
#include "zel/pos/vp/vpflcb.h"
#include "zel/pos/vp/vpgps.h"
#include "zel/pos/vp/vppl.h"
#include "zel/pos/vp/vpplcurv.h"
#include "zel/pos/vp/vpplonroad.h"
#include "zel/pos/vp/vpplsegment.h"
#include "zel/pos/vp/vpplutil.h"

namespace ZEL {

namespace {

constexpr int32_t kInvalid = -1000000;

constexpr int32_t kGpsOnRoad30 = 461;
constexpr int32_t kGpsOnRoad5 = 460;
constexpr int32_t kDrOnRoad30 = 359;
constexpr int32_t kDrOnRoad5 = 358;
constexpr int32_t kHeadingAgreement = 10000;
constexpr int32_t kMinMove = 150;
constexpr int32_t kGoodGpsValue = 410;
constexpr int32_t kCountLimit = 5;
constexpr double kMaxYaw = 4999.0;
constexpr double kMaxRingFigure = 10.0;
constexpr double kMaxKFFigure1 = 2.0;
constexpr double kMaxKFFigure5 = 3.8;
constexpr uint16_t kDopAccuracyBit = 0x10;
constexpr int kDopAccuracyField = 4;
constexpr uint16_t kRealignDilution = 3499;
constexpr uint16_t kGpsOnlyDilution = 4000;
constexpr int32_t kCloseDistance = 1999;

constexpr uint16_t kSetPositionKind = 3;
constexpr int32_t kModeRealign = 4;
constexpr int32_t kModeReset = 5;
constexpr int32_t kSetPositionGpsOnlyMode = 8;

constexpr int32_t kStandstillLimit = 60000;
constexpr int32_t kCandidateSlack = 300;
constexpr double kMaxRingFigure1 = 7.0;
constexpr int32_t kMaxDeltaHeading = 1300;
constexpr int32_t kGpsGoodMean = 460;
constexpr int32_t kGpsDrGap = 700;
constexpr int32_t kMinGpsSpeed = 50;
constexpr int32_t kMinSpeedSum = 1000;
constexpr int32_t kMovingSpeedSum = 30001;
constexpr int32_t kGpsOnlyEvidence = 5;
constexpr int32_t kExitStep = 100;
constexpr int32_t kExitDistance = 10000;

constexpr uint32_t kSinkType = 0;
constexpr uint32_t kSinkSeverity = 1;
constexpr uint32_t kSinkCode = 0x9014;
const char* const kSinkSource = "vpangvelproc";
const char* const kTxtGpsOnRoad = "GPS ONROAD";
const char* const kTxtDrOff = "DR ONROAD  -> OFFROAD";
const char* const kTxtDrOn = "DR OFFROAD -> ONROAD";
const char* const kTxtImproving = " bImprovingGPSDRRel / bIsOnRoad / distGPS2DR (";

void report(PL* pPL, const char* pszText)
{
    utErrSet(pPL->utilities.hErrList, __LINE__, kSinkSource, kSinkType, kSinkSeverity, kSinkCode, pszText);
}

int32_t foldHeading(int32_t i32Heading)
{
    if (i32Heading < 0) {
        i32Heading += VP_HEADING_FULL;
    }
    return i32Heading >= VP_HEADING_FULL || i32Heading < 0 ? kInvalid : i32Heading;
}

int32_t distance(const FLPositionInfo& a, const FLPositionInfo& b)
{
    const VPFixedLonLat_t pa{a.i32Lon, a.i32Lat};
    const VPFixedLonLat_t pb{b.i32Lon, b.i32Lat};
    return static_cast<int32_t>(vpGeoDistanceLonLat(&pa, &pb));
}

int32_t distance(const int32_t* pPosition, const FLPositionInfo& b)
{
    const VPFixedLonLat_t pa{pPosition[0], pPosition[1]};
    const VPFixedLonLat_t pb{b.i32Lon, b.i32Lat};
    return static_cast<int32_t>(vpGeoDistanceLonLat(&pa, &pb));
}

bool dopAccurate(const KF& kf, uint16_t ui16Limit, bool bInclusive)
{
    if (kf.pLastDOP == nullptr || (kf.pLastDOP->ui16ValidMask & kDopAccuracyBit) == 0) {
        return false;
    }
    const uint16_t ui16Value = kf.pLastDOP->aui16Dop[kDopAccuracyField];
    return bInclusive ? ui16Value <= ui16Limit : ui16Value < ui16Limit;
}

void decrement(int32_t& i32Count)
{
    i32Count = i32Count > 0 ? i32Count - 1 : 0;
}

const PLOutCandidate* bestCandidate(const PL* pPL)
{
    void* pItem = nullptr;
    if (pPL->hPOCandidates == nullptr || utListTryGetItem(pPL->hPOCandidates, 1, &pItem) < 0 || pItem == nullptr) {
        return nullptr;
    }
    const auto* pCandidate = static_cast<const PLOutCandidate*>(pItem);
    return pCandidate->state == 1 ? pCandidate : nullptr;
}

// Pushes the cycle's evaluations of the best GPS and DR segments into their windows.
void pushEvaluations(CGyroProcessor& p, const PLFLData& R)
{
    const PL* pPL = p.pPL;
    if (pPL->bProbUpdate != 0 && R.distValid != 0 && R.dist != 0) {
        const int32_t i32G = pPL->bestGPSSeg != nullptr ? pPL->bestGPSSeg->gpsEvalRecord.m_ProbSegment
                                                        : pPL->bestGPSProbMemo;
        const int32_t i32D = pPL->onRoadBestSeg[0] != nullptr ? pPL->onRoadBestSeg[0]->drEvalRecord.m_ProbSegment : 0;
        if (i32G >= 0) {
            p.wg.push(i32G);
        }
        if (i32D >= 0) {
            p.wd.push(i32D);
        }
    }
}

// On the road by a window: full, with the means of its last 30 and last 5 values above the limits.
uint8_t windowOnRoad(ValueWindow& w, int32_t i32Mean30, int32_t i32Mean5)
{
    return (w.size() >= GYRO_WINDOW_VALUES && w.mean(30) >= i32Mean30 && w.mean(5) > i32Mean5) ? 1 : 0;
}

// The GPS and DR on-road flags from their windows, the GPS one handed to the filter, and their
// reports.
void updateOnRoadFlags(CGyroProcessor& p)
{
    PL* pPL = p.pPL;
    p.ui8GpsOnRoad = windowOnRoad(p.wg, kGpsOnRoad30, kGpsOnRoad5);
    pPL->onOffRoad.gpsOnRoad = p.ui8GpsOnRoad;
    if (p.pFL != nullptr) {
        p.pFL->kf.setForceGPSFeedback(p.ui8GpsOnRoad);
    }
    const uint8_t ui8WasDrOnRoad = p.ui8DrOnRoad;
    p.ui8DrOnRoad = windowOnRoad(p.wd, kDrOnRoad30, kDrOnRoad5);
    if (p.ui8GpsOnRoad != 0) {
        report(pPL, kTxtGpsOnRoad);
    }
    if (ui8WasDrOnRoad != 0 && p.ui8DrOnRoad == 0) {
        report(pPL, kTxtDrOff);
    } else if (ui8WasDrOnRoad == 0 && p.ui8DrOnRoad != 0) {
        report(pPL, kTxtDrOn);
    }
}

// The angle between the GPS and the DR heading, at most a half circle.
int32_t headingGap(const PLFLData& R)
{
    const int32_t d = foldHeading(R.gpsHdg);
    const int32_t e = foldHeading(R.drHdg);
    const int32_t g = std::abs(d - e);
    return g > VP_HEADING_HALF ? VP_HEADING_FULL - g : g;
}

// Pushes the gap between the DR's and the GPS fixes' movement of the cycle into the ring.
void pushMovementGap(CGyroProcessor& p)
{
    DRDeltaInfo dr{};
    vpplAccumulateDeltaInfo(p.pPL, &dr);
    GPSFixDeltaInfo gnss{};
    vpFLGetGPSFixDeltaInfo(p.pFL, &gnss);
    if (dr.i32Distance != 0 || gnss.i32Distance != 0) {
        const double x = dr.i32Distance;
        const double f = gnss.i32Distance;
        const double dx = x * std::cos(dr.dHeadingChange) - f * std::cos(gnss.dHeadingChange);
        const double dy = x * std::sin(dr.dHeadingChange) - f * std::sin(gnss.dHeadingChange);
        p.ring.push(std::sqrt(dx * dx + dy * dy), x + f);
    }
}

// Counts the cycles of disagreeing headings while moving with a good GPS (C1) and those of them
// driven straight (C2); false when the count ran out.
bool countDisagreement(CGyroProcessor& p, const PLFLData& R)
{
    if (R.distValid != 0 && R.dist > kMinMove && R.gpsFlagA != 0 && R.gpsSpeed > static_cast<uint32_t>(kMinMove)) {
        if (p.wg.size() == 0 || p.wg.newest() < kGoodGpsValue) {
            decrement(p.i32C1);
            if (p.i32C1 == 0) {
                return false;
            }
        } else {
            ++p.i32C1;
        }
    }
    if (p.i32C1 > kCountLimit) {
        if (std::fabs(p.pFL->kf.dStepHeadingChange * VP_RAD_TO_HEADING) <= kMaxYaw) {
            ++p.i32C2;
        } else {
            decrement(p.i32C2);
        }
    }
    return true;
}

// After enough straight cycles with a consistent GPS, sets the position to the GPS fix on the road
// (l the ring's figure of the last 10 cycles).
void realignToGps(CGyroProcessor& p, const PLFLData& R, double l)
{
    PL* pPL = p.pPL;
    const KFGPSConsistency_t& kfRing = p.pFL->kf.getGPSConsistencyHistory();
    const double B = vpGyroKFRingFigure(kfRing, 1);
    const double w = vpGyroKFRingFigure(kfRing, 5);
    if (!(p.i32C2 > kCountLimit && l < kMaxRingFigure && B < kMaxKFFigure1 && w < kMaxKFFigure5)) {
        return;
    }
    const bool bRealign =
        p.ui8GpsOnRoad != 0 && (dopAccurate(p.pFL->kf, kRealignDilution, true) || pPL->onOffRoad.drOnRoad == 0);
    if (bRealign) {
        p.i32C2 = 0;
        const FLPositionInfo& raw = pPL->flDataRaw.gps;
        const int32_t d = foldHeading(R.gpsHdg);
        if (vpplIsPositionValid(&raw, 0) != 0 && p.pfSetPosition != nullptr &&
            p.pfSetPosition(pPL, kSetPositionKind, raw.i32Lon, raw.i32Lat, d, kModeRealign, 0) >= 0) {
            p.pfSetOnOffRoadState(&pPL->onOffRoad, PL_ROAD_ON);
            pPL->onOffRoad.DistanceOnRoad = 0;
        }
        p.i32C1 = p.i32C2 = 0;
    } else if (R.drPosValid != 0 && vpplIsPositionValid(&R.gps, 0) != 0 && distance(R.dr, R.gps) <= kCloseDistance) {
        p.i32C1 = p.i32C2 = 0;
    }
}

// The distance of the cycle; kInvalid without one.
int32_t wheelDistance(FL* pFL)
{
    int32_t dc = kInvalid;
    double dVariance = -1.0;
    if (FLGetDistanceCB(pFL, &dc, &dVariance, 1) < 0 || dVariance == -1.0) {
        dc = kInvalid;
    }
    return dc;
}

// The distances of candidate 1 to the DR (J) and, with the slack, to the GPS fix (K), and whether
// it lies on the best GPS segment's link.
void candidateDistances(const PL* pPL, const PLFLData& R, const PLSegment* pBestGps, int32_t* pJ, int32_t* pK,
                        bool* pbSameLink)
{
    const PLOutCandidate* pCandidate = bestCandidate(pPL);
    *pJ = 0;
    *pK = kCandidateSlack;
    *pbSameLink = false;
    if (pCandidate != nullptr) {
        *pJ = distance(pCandidate->position, R.dr);
        *pK = distance(pCandidate->position, R.gps) + kCandidateSlack;
        *pbSameLink = pBestGps != nullptr && VPDBId(pBestGps->linkId) == pCandidate->segmentID;
    }
}

// Whether the position resets to the GPS fix: a good GPS far from the DR while the consistency
// improves or off the road (both with a candidate reset), else candidate 1 nearer the GPS fix on
// its link.
bool gpsResetWanted(CGyroProcessor& p, int32_t i32Dg, bool bImproving, bool bOnRoad, bool bNearerGps,
                    uint8_t* pui8CandidateReset)
{
    if (p.wg.mean(10) > kGpsGoodMean && i32Dg > kGpsDrGap) {
        if (bImproving || !bOnRoad) {
            *pui8CandidateReset = 1;
            if (bImproving && bOnRoad) {
                zel::common::logging::ScopedLogger line = p.logger.logDefault();
                if (std::ostream* pOut = line.getStream()) {
                    *pOut << kTxtImproving << i32Dg << ")";
                }
            }
            return true;
        }
        return false;
    }
    return bNearerGps;
}

// Resets the position to the GPS fix where the GPS and the DR stay consistent but lie apart.
void checkGpsReset(CGyroProcessor& p, const KF& kf, int32_t i32Dg)
{
    PL* pPL = p.pPL;
    const PLFLData& R = pPL->flData;
    const double t = p.ring.figure(p.ui8SegmentSeen != 0 ? 7 : 10);
    const double v = p.ring.figure(20);
    const double u = p.ring.figure(1);
    const KFGPSConsistency_t& kfRing = kf.getGPSConsistencyHistory();
    const double F = vpGyroKFRingFigure(kfRing, 5);
    const double G = vpGyroKFRingFigure(kfRing, 10);
    const double H = vpGyroKFRingFigure(kfRing, 20);
    if (!(kfRing.ui32Fill > 4 && t != GYRO_RING_NO_FIGURE && F < kMaxRingFigure && t < kMaxRingFigure)) {
        return;
    }
    int32_t J = 0;
    int32_t K = 0;
    bool bSameLink = false;
    candidateDistances(pPL, R, pPL->bestGPSSeg, &J, &K, &bSameLink);
    DRDeltaInfo delta{};
    vpplAccumulateDeltaInfo(pPL, &delta);
    if (!(std::fabs(u) <= kMaxRingFigure1 && std::abs(delta.i32HeadingChange) < kMaxDeltaHeading)) {
        return;
    }
    uint8_t ui8CandidateReset = 0;
    const bool bOnRoad = pPL->onOffRoad.IsOnRoad != 0;
    const bool bImproving = v < kMaxRingFigure && G < H;
    const bool bReset = gpsResetWanted(p, i32Dg, bImproving, bOnRoad, K < J && bSameLink, &ui8CandidateReset);
    if (bReset && vpplIsPositionValid(&R.gps, 1) != 0) {
        const FLPositionInfo& raw = pPL->flDataRaw.gps;
        if (p.pfSetPosition != nullptr && p.pfSetPosition(pPL, kSetPositionKind, raw.i32Lon, raw.i32Lat, R.gpsHdg,
                                                          kModeReset, ui8CandidateReset) >= 0) {
            p.pfSetOnOffRoadState(&pPL->onOffRoad, bOnRoad ? PL_ROAD_ON : pPL->onOffRoad.InternalState);
        }
        p.ui8SegmentSeen = 0;
    }
}

// In fusion mode, gathers the evidence of GPS fixes that move as the speed says while the wheels
// report no distance, and switches to GPS-only on enough of it.
void watchGpsOnly(CGyroProcessor& p, const KF& kf)
{
    PL* pPL = p.pPL;
    const int32_t sg = p.gpsCurrent.i32Speed;
    p.i32SpeedSum += sg;
    if (!(sg > kMinGpsSpeed && p.i32SpeedSum > kMinSpeedSum && dopAccurate(kf, kGpsOnlyDilution, false))) {
        return;
    }
    const double L = p.gpsPrevious.position.distanceTo(p.gpsCurrent.position);
    if (L < 8 * sg / 10 || L >= 2.0 * sg || p.i32SpeedSum < kMovingSpeedSum) {
        decrement(p.i32GpsOnlyEvidence);
    } else {
        ++p.i32GpsOnlyEvidence;
    }
    if (p.i32RequestValue > 0 || p.i32GpsOnlyEvidence >= kGpsOnlyEvidence) {
        const bool bWasGpsOnly = vpFLIsGPSOnly(p.pFL) > 0;
        p.switchSensorMode(GYRO_MODE_GPS_ONLY);
        const PLFLData& raw = pPL->flDataRaw;
        if (!bWasGpsOnly && vpplIsPositionValid(&raw.gps, 1) != 0 && raw.gpsHdgValid != 0 &&
            p.pfSetPosition != nullptr) {
            p.pfSetPosition(pPL, kSetPositionKind, raw.gps.i32Lon, raw.gps.i32Lat, raw.gpsHdg, kSetPositionGpsOnlyMode,
                            1);
        }
    }
}

// Switches between fusion and GPS-only: into GPS-only on the evidence of moving fixes without
// wheel distance, back to fusion after driving a distance by the wheels.
void checkSensorMode(CGyroProcessor& p, const KF& kf, int32_t dc, bool bNextFix)
{
    if (p.ui32SensorMode == GYRO_MODE_FUSION) {
        if (dc != 0) {
            p.i32SpeedSum = 0;
        } else if (bNextFix && p.gpsCurrent.position.ui8Valid != 0 && kf.drPosition.position.ui8Valid != 0 &&
                   kf.ui8DRInitialised != 0) {
            watchGpsOnly(p, kf);
        }
    } else if (p.ui32SensorMode == GYRO_MODE_GPS_ONLY && dc != 0 && dc != kInvalid) {
        if (dc > kExitStep) {
            p.i32ExitDistance += dc;
        }
        if (p.i32ExitDistance > kExitDistance) {
            p.switchSensorMode(GYRO_MODE_FUSION);
        }
    }
}

}  // namespace

void CGyroProcessor::processOnOffRoad(const PLFLData& R)
{
    int32_t i32Heading = 0;
    double dVariance = -1.0;
    const bool bDrValid = pFL != nullptr && FLGetDRHeadingCB(pFL, &i32Heading, &dVariance) >= 0;
    const bool bGpsValid = pFL != nullptr && FLGetGPSHeadingCB(pFL, &i32Heading, &dVariance) >= 0;
    dDrHeading = R.drHdg;
    dDrHeadingVar = R.drHdgVar;
    dGpsHeading = R.gpsHdg;
    dGpsHeadingVar = R.gpsHdgVar;
    pushEvaluations(*this, R);
    updateOnRoadFlags(*this);

    if (!bDrValid || !bGpsValid || R.drHdgVar == -1.0 || R.gpsHdgVar == -1.0) {
        return;
    }
    const int32_t g = headingGap(R);
    pushMovementGap(*this);
    const double l = ring.figure(10);
    if (g <= kHeadingAgreement) {
        decrement(i32C1);
        decrement(i32C2);
        return;
    }
    if (countDisagreement(*this, R)) {
        realignToGps(*this, R, l);
    }
}

void CGyroProcessor::checkGPSRealign()
{
    KF& kf = pFL->kf;
    const PLFLData& R = pPL->flData;
    gpsCurrent = kf.gpsCurrent;
    if (ui8HavePrevFix == 0) {
        gpsPrevious = gpsCurrent;
        ui8HavePrevFix = 1;
    }
    const bool bNextFix = gpsCurrent.i32FixIndex == gpsPrevious.i32FixIndex + 1;
    i32ConsecutiveFixes = bNextFix ? i32ConsecutiveFixes + 1 : 0;

    const int32_t dc = wheelDistance(pFL);
    if (dc == 0) {
        i32DistSinceStandstill = 0;
    } else if (dc > 0) {
        i32DistSinceStandstill += dc;
    }
    PLSegment* pBestGps = pPL->bestGPSSeg;
    if (pBestGps != nullptr && pBestGps == pPL->prevBestGPSSeg) {
        i32RequestValue = pBestGps->length;
        ui8SegmentSeen = 1;
    }
    const int32_t i32Dg = i32ConsecutiveFixes > 0 ? distance(R.dr, R.gps) : kInvalid;
    checkGpsReset(*this, kf, i32Dg);
    if (i32DistSinceStandstill > kStandstillLimit) {
        ui8SegmentSeen = 0;
    }
    checkSensorMode(*this, kf, dc, bNextFix);
    gpsPrevious = gpsCurrent;
}

}  // namespace ZEL
