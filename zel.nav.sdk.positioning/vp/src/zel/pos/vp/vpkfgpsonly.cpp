// KF: the GNSS-only mode: the trajectory history of the last fixes with its line fit, the
// quality and heading derived from it, and the extrapolation through a GNSS outage.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

#include "zel/pos/vp/vpflparams.h"
#include "zel/pos/vp/vpgeometry.h"
#include "zel/pos/vp/vpgps.h"
#include "zel/pos/vp/vpkf.h"

namespace {

constexpr double kMinSpeed = 46.0;              ///< cm/s below which a fix is not recorded
constexpr double kMaxFitLength = 15000.0;       ///< cm
constexpr uint32_t kQualityEntries = 10;
constexpr uint32_t kMinFitEntries = 3;
constexpr uint16_t kNoHdop = 3000;
constexpr double kRadToDeg = 57.29577951;
constexpr double kOutageVariance = 100.0;


/// Heading variance by quality, from 0 up.
constexpr double kVarianceByQuality[] = {
    1.28700859859, 1.28700859859, 1.28700859859, 1.28700859859,  // 0 to 3: (65 degrees)^2
    0.61685027506,                                               // 4: (45 degrees)^2
    0.2741556778,                                                // 5: (30 degrees)^2
    0.12184696791,                                               // 6: (20 degrees)^2
    0.03046174197,                                               // 7: (10 degrees)^2
    0.007615435495, 0.007615435495, 0.007615435495,              // 8 to 10: (5 degrees)^2
};

/// Heading tolerance of the run by speed.
struct Tolerance {
    double dBelowSpeed;  ///< cm/s
    double dTolerance;   ///< rad
};

constexpr Tolerance kTolerances[] = {
    {88.8888888, 0.17453292}, {222.222222, 0.43633231},  {444.444444, 0.78539816},
    {666.666666, 0.61086523}, {1333.333332, 0.52358777},
};
constexpr double kFastTolerance = 0.34906585;

double toleranceFor(double dSpeed)
{
    for (const Tolerance& t : kTolerances) {
        if (dSpeed < t.dBelowSpeed) {
            return t.dTolerance;
        }
    }
    return kFastTolerance;
}

/// Older entry j (0 is the newest).
KFGpsOnlyEntry_t& older(KFGpsOnlyHistory_t& h, uint32_t j)
{
    return h.aEntries[h.ui32Write - 1 - j];
}

/// Near north or south, where a fit of north on east is ill-conditioned.
bool nearMeridian(double dHeadingRad)
{
    const double d = dHeadingRad * kRadToDeg;
    return d >= 0.0 && !(d > 10.0 && d < 170.0) && !(d > 190.0 && d < 350.0);
}

/// The direction of the least-squares line through entries 0..n, oldest towards newest, degrees.
double fitHeading(KF* pKF, uint32_t n)
{
    KFGpsOnlyHistory_t& h = pKF->gpsOnlyHistory;
    const double theta = nearMeridian(pKF->dPrevMapHeading) ? VP_PI / 4.0 : 0.0;
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    std::pair<double, double> points[KF_GPSONLY_HISTORY];  // rotated (x east, y north)
    const uint32_t ui32Points = std::min(n + 1, KF_GPSONLY_HISTORY);
    double dAbsX = 0.0;
    for (uint32_t j = 0; j < ui32Points; ++j) {
        const KFGpsOnlyEntry_t& e = older(h, j);
        const double x = e.dEast * c - e.dNorth * s;
        const double y = e.dEast * s + e.dNorth * c;
        points[j] = {x, y};
        dAbsX += std::fabs(x);
    }
    double sx = 0.0;
    double sy = 0.0;
    double sxx = 0.0;
    double sxy = 0.0;
    double syy = 0.0;
    for (uint32_t j = 0; j < ui32Points; ++j) {
        const auto& p = points[j];
        sx += p.first;
        sy += p.second;
        sxx += p.first * p.first;
        sxy += p.first * p.second;
        syy += p.second * p.second;
    }
    const double m = static_cast<double>(ui32Points);
    const auto project = [&](const std::pair<double, double>& p) {
        if (dAbsX < 1.0 || std::fabs(m * sxx - sx * sx) < 1e-12) {
            // x = a y + b
            const double den = m * syy - sy * sy;
            const double a = den == 0.0 ? 0.0 : (m * sxy - sx * sy) / den;
            const double b = (sx - a * sy) / m;
            const double y = (p.second + a * (p.first - b)) / (1.0 + a * a);
            return std::make_pair(a * y + b, y);
        }
        const double a = (m * sxy - sx * sy) / (m * sxx - sx * sx);
        const double b = (sy - a * sx) / m;
        const double x = (p.first + a * (p.second - b)) / (1.0 + a * a);
        return std::make_pair(x, a * x + b);
    };
    const auto newest = project(points[0]);
    const auto oldest = project(points[ui32Points - 1]);
    const double dx = newest.first - oldest.first;
    const double dy = newest.second - oldest.second;
    // Back to east and north.
    const double dEast = dx * c + dy * s;
    const double dNorth = -dx * s + dy * c;
    double dDeg = vpAtan2(static_cast<float>(dEast), static_cast<float>(dNorth)) * kRadToDeg;
    if (dDeg < 0.0) {
        dDeg += 360.0;
    }
    return dDeg;
}

void fit(KF* pKF)
{
    KFGpsOnlyHistory_t& h = pKF->gpsOnlyHistory;
    const KFGpsOnlyEntry_t& newest = older(h, 0);
    const double L = pKF->i32MapDistanceSinceTurn >= 1 && pKF->i32MapDistanceSinceTurn <= kMaxFitLength
                         ? pKF->i32MapDistanceSinceTurn
                         : kMaxFitLength;
    const double dCosLat = vpCos(static_cast<float>(pKF->gpsCurrent.position.dLatitude));
    int32_t i32Hdop = 0;
    int32_t i32Sats = 0;
    int32_t n = 0;
    int32_t i32Gaps = 0;
    double dTravelled = 0.0;
    pKF->ui8GpsOnlyFitDone = 0;
    for (uint32_t j = 1; j < h.ui32Count; ++j) {
        KFGpsOnlyEntry_t& e = older(h, j);
        if (j <= kQualityEntries) {
            i32Hdop += e.ui16Hdop;
            i32Sats += e.ui8Satellites;
            ++n;
            if (e.i32TimeDiff > 1) {
                i32Gaps += e.i32TimeDiff - 1;
            }
        }
        if (e.i32TimeDiff != 1) {
            pKF->ui8GpsOnlyConsecutive = 0;
        }
        e.dNorth = (e.dLatitude - newest.dLatitude) * VP_EARTH_RADIUS_CM;
        e.dEast = (e.dLongitude - newest.dLongitude) * VP_EARTH_RADIUS_CM * dCosLat;
        dTravelled += e.dGpsSpeed;
        if (j > kMinFitEntries && dTravelled >= L) {
            pKF->dFittedHeading = fitHeading(pKF, j);
            pKF->ui8GpsOnlyFitDone = 1;
            break;
        }
    }
    const int32_t A = n == 0 ? 0 : i32Hdop / n;
    const int32_t B = n == 0 ? 0 : i32Sats / n;
    int32_t E = 100 - 10 * (A / 1000) - 10 * (8 - B);
    if (!(A <= 1399 && B >= 7 && i32Gaps == 0)) {
        // With the fit and on the road the fit statistics decide; the on-road flag comes with the
        // map feedback.
        E -= 10 * i32Gaps;
    }
    pKF->i32GpsOnlyQuality = E < 0 ? 0 : E > 100 ? 10 : E / 10;
}

void selectHeading(KF* pKF)
{
    KFGpsOnlyHistory_t& h = pKF->gpsOnlyHistory;
    const KFGpsOnlyEntry_t& newest = older(h, 0);
    pKF->dGpsOnlyHeadingVariance = kVarianceByQuality[std::min(std::max(pKF->i32GpsOnlyQuality, 0), 10)];
    if (newest.dSpeed > vpFLParams().ui16GpsOnlyHeadingSpeed) {
        pKF->dGpsOnlyHeading = pKF->gpsCurrent.dHeading;
        return;
    }
    if (h.ui32Count < 3) {
        pKF->dGpsOnlyHeading = newest.dHeading;
        return;
    }
    const double T = toleranceFor(newest.dSpeed);
    uint32_t ui32Run = 0;
    double dRunHeading = 0.0;
    uint32_t j = 0;
    for (; j < h.ui32Count; ++j) {
        const KFGpsOnlyEntry_t& e = older(h, j);
        if (ui32Run == 0) {
            dRunHeading = e.dHeading;
        }
        ++ui32Run;
        if (ui32Run == 3) {
            pKF->dGpsOnlyHeading = dRunHeading;
            return;
        }
        if (e.i32TimeDiff != 1) {
            break;  // a gap ends the walk
        }
        if (std::fabs(e.dHeadingChange) > T) {
            ui32Run = 0;
        }
    }
    pKF->dGpsOnlyHeading = pKF->ui8GpsOnlyFitDone != 0 ? pKF->dFittedHeading / kRadToDeg
                                                       : older(h, std::min(j, h.ui32Count - 1)).dHeading;
}

}  // namespace

void vpKFResetGPSOnly(KF* pKF)
{
    pKF->dGpsOnlyHeading = VP_GPS_INVALID_VALUE;
    pKF->dGpsOnlyHeadingVariance = kVarianceByQuality[4];
    pKF->i32GpsOnlyQuality = 0;
    pKF->ui8GpsOnlyFixSeen[0] = 0;
    pKF->ui8GpsOnlyFixSeen[1] = 1;
    pKF->ui8GpsOnlyConsecutive = 1;
    pKF->ui8GpsOnlyFitDone = 0;
    pKF->gpsOnlyHistory.ui32Write = 0;
    pKF->gpsOnlyHistory.ui32Count = 0;
}

int vpKFGPSTrajectoryFit(KF* pKF, const GPSDOPMsg_t* pDop, double dGpsSpeed)
{
    KFGpsOnlyHistory_t& h = pKF->gpsOnlyHistory;
    const GPSPosition_t& cur = pKF->gpsCurrent;
    const GPSPosition_t& prev = pKF->gpsPrevious;
    KFGpsOnlyEntry_t& e = h.aEntries[h.ui32Write];
    e.dHeading = cur.dHeading;
    if (dGpsSpeed < kMinSpeed) {
        return 0;
    }
    h.ui32Count = std::min(h.ui32Count + 1, KF_GPSONLY_HISTORY);
    int32_t i32Dt = cur.i32FixIndex - prev.i32FixIndex;
    if (i32Dt == 41 || i32Dt == 4041) {
        i32Dt = 1;
    }
    e.i32TimeDiff = i32Dt;
    e.dSpeed = dGpsSpeed;
    e.dHeadingChange = vpNormalizeAnglePi(cur.dHeading - prev.dHeading);
    e.dTravel = cur.dSecondAngle;
    e.dTravelChange = vpNormalizeAnglePi(cur.dSecondAngle - prev.dSecondAngle);
    e.dLatitude = cur.position.dLatitude;
    e.dLongitude = cur.position.dLongitude;
    e.dEast = 0.0;
    e.dNorth = 0.0;
    e.dGpsSpeed = dGpsSpeed;
    const uint16_t ui16Mask = pDop != nullptr ? pDop->ui16ValidMask : 0;
    e.ui8Satellites = (ui16Mask & KF_DOP_SATELLITES_VALID) != 0 ? pDop->ui8Value : 0;
    e.ui16Hdop = ((ui16Mask & KF_DOP_HDOP_VALID) != 0 && e.ui8Satellites > 2) ? pDop->aui16Dop[KF_DOP_HDOP_FIELD] : kNoHdop;
    ++h.ui32Write;
    if (h.ui32Count > 1) {
        fit(pKF);
        selectHeading(pKF);
    }
    if (h.ui32Write >= KF_GPSONLY_HISTORY) {
        std::copy(std::begin(h.aEntries) + 1, std::end(h.aEntries), std::begin(h.aEntries));
        h.ui32Write = KF_GPSONLY_HISTORY - 1;
    }
    return 0;
}

int vpKFGPSOutageStep(KF* pKF)
{
    const VPFLParams_t& params = vpFLParams();
    pKF->ui8GpsOnlyFixSeen[0] = 0;
    pKF->i32GpsOnlyQuality = std::min(std::max(pKF->i32GpsOnlyQuality - 1, 0), 10);
    pKF->i32OutageCount = static_cast<uint16_t>(pKF->i32OutageCount + 1);
    if (pKF->i32OutageCount < params.ui16GpsOutageDrMaxTime &&
        pKF->dOutageDistance < params.ui16GpsOutageDrMaxDistance * 100.0) {
        const double v = pKF->gpsPrevious.i32Speed;
        const bool bFirst = pKF->dOutageDistance == 0.0;
        pKF->dOutageDistance += v;
        pKF->drPosition.position.ui8Valid = 0;
        pKF->distance.dCycleDistance = bFirst ? pKF->dOutageDistance : v;
        pKF->i32Speed = pKF->i32Speed2 = pKF->gpsCurrent.i32Speed;
        pKF->distance.dDistanceVariance = kOutageVariance;
        pKF->dSpeedVariance = kOutageVariance;
        pKF->ui8DRInitialised = 1;
        pKF->i32PositionCode = KF_FUSION_NONE;
        pKF->drPosition.setHeadingAndVariance(pKF->gpsPrevious.dHeading, pKF->gpsPrevious.dHeadingVariance);
        pKF->ui8GpsOnlyFixSeen[1] = 1;
    }
    return 0;
}
