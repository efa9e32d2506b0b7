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

    if (pPL->bProbUpdate != 0 && R.distValid != 0 && R.dist != 0) {
        const int32_t i32G = pPL->bestGPSSeg != nullptr ? pPL->bestGPSSeg->gpsEvalRecord.m_ProbSegment
                                                        : pPL->bestGPSProbMemo;
        const int32_t i32D = pPL->onRoadBestSeg[0] != nullptr ? pPL->onRoadBestSeg[0]->drEvalRecord.m_ProbSegment : 0;
        if (i32G >= 0) {
            wg.push(i32G);
        }
        if (i32D >= 0) {
            wd.push(i32D);
        }
    }
    ui8GpsOnRoad = (wg.size() >= GYRO_WINDOW_VALUES && wg.mean(30) >= kGpsOnRoad30 && wg.mean(5) > kGpsOnRoad5) ? 1 : 0;
    pPL->onOffRoad.gpsOnRoad = ui8GpsOnRoad;
    if (pFL != nullptr) {
        pFL->kf.setForceGPSFeedback(ui8GpsOnRoad);
    }
    const uint8_t ui8WasDrOnRoad = ui8DrOnRoad;
    ui8DrOnRoad = (wd.size() >= GYRO_WINDOW_VALUES && wd.mean(30) >= kDrOnRoad30 && wd.mean(5) > kDrOnRoad5) ? 1 : 0;
    if (ui8GpsOnRoad != 0) {
        report(pPL, kTxtGpsOnRoad);
    }
    if (ui8WasDrOnRoad != 0 && ui8DrOnRoad == 0) {
        report(pPL, kTxtDrOff);
    } else if (ui8WasDrOnRoad == 0 && ui8DrOnRoad != 0) {
        report(pPL, kTxtDrOn);
    }

    if (!bDrValid || !bGpsValid || R.drHdgVar == -1.0 || R.gpsHdgVar == -1.0) {
        return;
    }
    const int32_t d = foldHeading(R.gpsHdg);
    const int32_t e = foldHeading(R.drHdg);
    int32_t g = std::abs(d - e);
    g = g > VP_HEADING_HALF ? VP_HEADING_FULL - g : g;

    DRDeltaInfo dr{};
    vpplAccumulateDeltaInfo(pPL, &dr);
    GPSFixDeltaInfo gnss{};
    vpFLGetGPSFixDeltaInfo(pFL, &gnss);
    if (dr.i32Distance != 0 || gnss.i32Distance != 0) {
        const double x = dr.i32Distance;
        const double f = gnss.i32Distance;
        const double dx = x * std::cos(dr.dHeadingChange) - f * std::cos(gnss.dHeadingChange);
        const double dy = x * std::sin(dr.dHeadingChange) - f * std::sin(gnss.dHeadingChange);
        ring.push(std::sqrt(dx * dx + dy * dy), x + f);
    }
    const double l = ring.figure(10);
    if (g <= kHeadingAgreement) {
        decrement(i32C1);
        decrement(i32C2);
        return;
    }
    if (R.distValid != 0 && R.dist > kMinMove && R.gpsFlagA != 0 && R.gpsSpeed > static_cast<uint32_t>(kMinMove)) {
        if (wg.size() == 0 || wg.newest() < kGoodGpsValue) {
            decrement(i32C1);
            if (i32C1 == 0) {
                return;
            }
        } else {
            ++i32C1;
        }
    }
    const KFGPSConsistency_t& kfRing = pFL->kf.getGPSConsistencyHistory();
    if (i32C1 > kCountLimit) {
        if (std::fabs(pFL->kf.dStepHeadingChange * VP_RAD_TO_HEADING) <= kMaxYaw) {
            ++i32C2;
        } else {
            decrement(i32C2);
        }
    }
    const double B = vpGyroKFRingFigure(kfRing, 1);
    const double w = vpGyroKFRingFigure(kfRing, 5);
    if (!(i32C2 > kCountLimit && l < kMaxRingFigure && B < kMaxKFFigure1 && w < kMaxKFFigure5)) {
        return;
    }
    const bool bRealign =
        ui8GpsOnRoad != 0 && (dopAccurate(pFL->kf, kRealignDilution, true) || pPL->onOffRoad.drOnRoad == 0);
    if (bRealign) {
        i32C2 = 0;
        const FLPositionInfo& raw = pPL->flDataRaw.gps;
        if (vpplIsPositionValid(&raw, 0) != 0 && pfSetPosition != nullptr &&
            pfSetPosition(pPL, kSetPositionKind, raw.i32Lon, raw.i32Lat, d, kModeRealign, 0) >= 0) {
            pfSetOnOffRoadState(&pPL->onOffRoad, PL_ROAD_ON);
            pPL->onOffRoad.DistanceOnRoad = 0;
        }
        i32C1 = i32C2 = 0;
    } else if (R.drPosValid != 0 && vpplIsPositionValid(&R.gps, 0) != 0 && distance(R.dr, R.gps) <= kCloseDistance) {
        i32C1 = i32C2 = 0;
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

    int32_t dc = kInvalid;
    double dVariance = -1.0;
    if (FLGetDistanceCB(pFL, &dc, &dVariance, 1) < 0 || dVariance == -1.0) {
        dc = kInvalid;
    }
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
    const double t = ring.figure(ui8SegmentSeen != 0 ? 7 : 10);
    const double v = ring.figure(20);
    const double u = ring.figure(1);
    const KFGPSConsistency_t& kfRing = kf.getGPSConsistencyHistory();
    const double F = vpGyroKFRingFigure(kfRing, 5);
    const double G = vpGyroKFRingFigure(kfRing, 10);
    const double H = vpGyroKFRingFigure(kfRing, 20);

    if (kfRing.ui32Fill > 4 && t != GYRO_RING_NO_FIGURE && F < kMaxRingFigure && t < kMaxRingFigure) {
        const PLOutCandidate* pCandidate = bestCandidate(pPL);
        int32_t J = 0;
        int32_t K = kCandidateSlack;
        bool bSameLink = false;
        if (pCandidate != nullptr) {
            J = distance(pCandidate->position, R.dr);
            K = distance(pCandidate->position, R.gps) + kCandidateSlack;
            bSameLink = pBestGps != nullptr && VPDBId(pBestGps->linkId) == pCandidate->segmentID;
        }
        DRDeltaInfo delta{};
        vpplAccumulateDeltaInfo(pPL, &delta);
        if (std::fabs(u) <= kMaxRingFigure1 && std::abs(delta.i32HeadingChange) < kMaxDeltaHeading) {
            bool bReset = false;
            uint8_t ui8CandidateReset = 0;
            const bool bOnRoad = pPL->onOffRoad.IsOnRoad != 0;
            if (wg.mean(10) > kGpsGoodMean && i32Dg > kGpsDrGap) {
                const bool bImproving = v < kMaxRingFigure && G < H;
                if (bImproving || !bOnRoad) {
                    bReset = true;
                    ui8CandidateReset = 1;
                    if (bImproving && bOnRoad) {
                        zel::common::logging::ScopedLogger line = logger.logDefault();
                        if (std::ostream* pOut = line.getStream()) {
                            *pOut << kTxtImproving << i32Dg << ")";
                        }
                    }
                }
            } else if (K < J && bSameLink) {
                bReset = true;
            }
            if (bReset && vpplIsPositionValid(&R.gps, 1) != 0) {
                const FLPositionInfo& raw = pPL->flDataRaw.gps;
                if (pfSetPosition != nullptr && pfSetPosition(pPL, kSetPositionKind, raw.i32Lon, raw.i32Lat, R.gpsHdg,
                                                              kModeReset, ui8CandidateReset) >= 0) {
                    pfSetOnOffRoadState(&pPL->onOffRoad, bOnRoad ? PL_ROAD_ON : pPL->onOffRoad.InternalState);
                }
                ui8SegmentSeen = 0;
            }
        }
    }
    if (i32DistSinceStandstill > kStandstillLimit) {
        ui8SegmentSeen = 0;
    }

    if (ui32SensorMode == GYRO_MODE_FUSION) {
        if (dc != 0) {
            i32SpeedSum = 0;
        } else if (bNextFix && gpsCurrent.position.ui8Valid != 0 && kf.drPosition.position.ui8Valid != 0 &&
                   kf.ui8DRInitialised != 0) {
            const int32_t sg = gpsCurrent.i32Speed;
            i32SpeedSum += sg;
            if (sg > kMinGpsSpeed && i32SpeedSum > kMinSpeedSum && dopAccurate(kf, kGpsOnlyDilution, false)) {
                const double L = gpsPrevious.position.distanceTo(gpsCurrent.position);
                if (L < 8 * sg / 10 || L >= 2.0 * sg || i32SpeedSum < kMovingSpeedSum) {
                    decrement(i32GpsOnlyEvidence);
                } else {
                    ++i32GpsOnlyEvidence;
                }
                if (i32RequestValue > 0 || i32GpsOnlyEvidence >= kGpsOnlyEvidence) {
                    const bool bWasGpsOnly = vpFLIsGPSOnly(pFL) > 0;
                    switchSensorMode(GYRO_MODE_GPS_ONLY);
                    const PLFLData& raw = pPL->flDataRaw;
                    if (!bWasGpsOnly && vpplIsPositionValid(&raw.gps, 1) != 0 && raw.gpsHdgValid != 0 &&
                        pfSetPosition != nullptr) {
                        pfSetPosition(pPL, kSetPositionKind, raw.gps.i32Lon, raw.gps.i32Lat, raw.gpsHdg, kSetPositionGpsOnlyMode, 1);
                    }
                }
            }
        }
    } else if (ui32SensorMode == GYRO_MODE_GPS_ONLY && dc != 0 && dc != kInvalid) {
        if (dc > kExitStep) {
            i32ExitDistance += dc;
        }
        if (i32ExitDistance > kExitDistance) {
            switchSensorMode(GYRO_MODE_FUSION);
        }
    }
    gpsPrevious = gpsCurrent;
}

}  // namespace ZEL
