// KF: the GNSS-only mode: the trajectory history of the last fixes with its line fit, the
// quality and heading derived from it, and the extrapolation through a GNSS outage.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "zel/pos/vp/geometry/vpgeometry.h"
#include "zel/pos/vp/vpflparams.h"
#include "zel/pos/vp/vpgps.h"
#include "zel/pos/vp/vpkf.h"

namespace {

// Turns the recent GNSS fixes into a heading, its variance and a quality from 0 to 10.
// vpKFGPSTrajectoryFit stores a fix in the history, then runs fit for the quality and, once enough
// track is there, the fitted line, and then selectHeading, which reads both results.
// vpKFGPSOutageStep carries the last motion forward while fixes are missing, and vpKFResetGPSOnly
// empties the history. The history keeps angles in radians, while dFittedHeading and the angular
// series of the fit are in degrees.
constexpr double kGpsOnlyMinSpeed = 46.0;              ///< cm/s below which a fix is not recorded
constexpr double kMaxFitLength = 15000.0;       ///< cm
constexpr uint32_t kQualityEntries = 10;
// The fit needs an index above this value, so a line goes through at least five points: the newest
// fix and four older ones.
constexpr uint32_t kMinFitEntries = 3;
// Stored when a fix brings no usable value. It lies above the limit of 1399 in fit and costs 15
// points in fitPenalty.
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

// The limits must ascend, since toleranceFor takes the first row above the speed. The tolerances
// themselves rise and fall: 10, 25, 45, 35 and 30 degrees, then 20 degrees beyond the table.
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
    // Counts back from ui32Write, so j must be below ui32Count and the write index must already
    // have moved past the newest entry.
    return h.aEntries[h.ui32Write - 1 - j];
}

/// Near north or south, where a fit of north on east is ill-conditioned.
bool nearMeridian(double dHeadingRad)
{
    const double d = dHeadingRad * kRadToDeg;
    // A negative heading yields false and so leads to the unturned frame.
    return d >= 0.0 && !(d > 10.0 && d < 170.0) && !(d > 190.0 && d < 350.0);
}

/// East and north offsets, cm.
struct FitPoint {
    double dEast;
    double dNorth;
};

// Turns counter-clockwise with east as x and north as y; passing -s turns back.
FitPoint rotate(const FitPoint& p, double c, double s)
{
    return {p.dEast * c - p.dNorth * s, p.dEast * s + p.dNorth * c};
}

/// Projects the points onto their least-squares line, in the frame turned by theta; the
/// projections come back in east and north.
void projectOntoLine(const FitPoint* pPoints, uint32_t ui32Points, double theta, FitPoint* pProjected)
{
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    FitPoint turned[KF_GPSONLY_HISTORY];
    double dAbsX = 0.0;
    double sx = 0.0;
    double sy = 0.0;
    double sxx = 0.0;
    double sxy = 0.0;
    double syy = 0.0;
    for (uint32_t j = 0; j < ui32Points; ++j) {
        const FitPoint p = rotate(pPoints[j], c, s);
        turned[j] = p;
        dAbsX += std::fabs(p.dEast);
        sx += p.dEast;
        sy += p.dNorth;
        sxx += p.dEast * p.dEast;
        sxy += p.dEast * p.dNorth;
        syy += p.dNorth * p.dNorth;
    }
    const double m = static_cast<double>(ui32Points);
    // With almost no spread in x the slope of y on x would divide by nearly zero, so x is then
    // fitted on y.
    const bool bOnY = dAbsX < 1.0 || std::fabs(m * sxx - sx * sx) < 1e-12;
    for (uint32_t j = 0; j < ui32Points; ++j) {
        const FitPoint& p = turned[j];
        FitPoint q;
        if (bOnY) {
            // x = a y + b
            const double den = m * syy - sy * sy;
            // A zero divisor means there is no spread in y either; slope 0 then gives the line
            // through the mean x.
            const double a = den == 0.0 ? 0.0 : (m * sxy - sx * sy) / den;
            const double b = (sx - a * sy) / m;
            q.dNorth = (p.dNorth + a * (p.dEast - b)) / (1.0 + a * a);
            q.dEast = a * q.dNorth + b;
        } else {
            const double a = (m * sxy - sx * sy) / (m * sxx - sx * sx);
            const double b = (sy - a * sx) / m;
            // Foot of the perpendicular on y = a x + b: with a = 1 and b = 0 the point (2, 0)
            // lands on (1, 1).
            q.dEast = (p.dEast + a * (p.dNorth - b)) / (1.0 + a * a);
            q.dNorth = a * q.dEast + b;
        }
        pProjected[j] = rotate(q, c, -s);
    }
}

/// The direction from a towards b, degrees in [0, 360).
double directionDeg(const FitPoint& a, const FitPoint& b)
{
    // East is the first argument, so the result is a compass heading with 90 degrees as east. Due
    // west comes out as -90 and becomes 270.
    double dDeg = vpAtan2(static_cast<float>(b.dEast - a.dEast), static_cast<float>(b.dNorth - a.dNorth)) * kRadToDeg;
    if (dDeg < 0.0) {
        dDeg += 360.0;
    }
    return dDeg;
}

KFGpsOnlyStatistics_t statistics(const double* pValues, uint32_t n)
{
    // Reads the first value before the loop, so n must be at least 1.
    KFGpsOnlyStatistics_t st{0.0, 0.0, pValues[0], pValues[0]};
    for (uint32_t k = 0; k < n; ++k) {
        st.dMean += pValues[k];
        st.dMin = std::min(st.dMin, pValues[k]);
        st.dMax = std::max(st.dMax, pValues[k]);
    }
    st.dMean /= n;
    double dSum = 0.0;
    for (uint32_t k = 0; k < n; ++k) {
        dSum += (pValues[k] - st.dMean) * (pValues[k] - st.dMean);
    }
    st.dStdDev = n > 1 ? std::sqrt(dSum / (n - 1)) : 0.0;
    return st;
}

/// A segment pointing 179 to 181 degrees away from the travel runs against it.
bool againstTravel(double dSegmentDeg, double dTravelDeg)
{
    // Projected points share one line, so a segment lies about 0 or 180 degrees from the travel,
    // and the one-degree margin absorbs rounding. Folding the difference into a full turn makes 10
    // against 190 degrees give 180 instead of -180.
    const double dAway = vpNormalizeAngle2Pi((dSegmentDeg - dTravelDeg) / kRadToDeg) * kRadToDeg;
    return dAway >= 179.0 && dAway <= 181.0;
}

/// The line through entries 0..n (0 the newest): the fitted heading, the value series with their
/// statistics and the segment lengths between the projected points.
void fitLine(KF* pKF, uint32_t n)
{
    KFGpsOnlyHistory_t& h = pKF->gpsOnlyHistory;
    KFGpsOnlyFit_t& f = pKF->gpsOnlyFit;
    const uint32_t ui32Points = std::min(n + 1, KF_GPSONLY_HISTORY);
    FitPoint points[KF_GPSONLY_HISTORY];
    FitPoint projected[KF_GPSONLY_HISTORY];
    for (uint32_t j = 0; j < ui32Points; ++j) {
        // The offsets are relative to the newest fix. fit has just recomputed them for entries 1
        // to n; older entries may still hold offsets from an earlier newest fix.
        points[j] = {older(h, j).dEast, older(h, j).dNorth};
    }
    // A track near the meridian has a very steep slope of north on east; turning the frame by 45
    // degrees brings the slope to about 1 in size.
    projectOntoLine(points, ui32Points, nearMeridian(pKF->dPrevMapHeading) ? VP_PI / 4.0 : 0.0, projected);
    // A fitted line has no direction of its own; going from the oldest projection to the newest
    // orients it along the travel.
    const double dFitted = directionDeg(projected[ui32Points - 1], projected[0]);
    pKF->dFittedHeading = dFitted;
    const double dUnitEast = std::sin(dFitted / kRadToDeg);
    const double dUnitNorth = std::cos(dFitted / kRadToDeg);
    f.ui32Points = ui32Points;
    for (uint32_t j = 0; j < ui32Points; ++j) {
        const KFGpsOnlyEntry_t& e = older(h, j);
        // Signed distance across the line, positive to the right of the travel: heading north, a
        // point 30 cm east of the line gives +30.
        f.aadValues[KF_FIT_POINT_DISTANCE][j] = (points[j].dEast - projected[j].dEast) * dUnitNorth -
                                                (points[j].dNorth - projected[j].dNorth) * dUnitEast;
        f.aadValues[KF_FIT_HEADING_CHANGE][j] = e.dHeadingChange * kRadToDeg;
        f.aadValues[KF_FIT_HEADING_DEVIATION][j] = vpNormalizeAnglePi(e.dHeading - dFitted / kRadToDeg) * kRadToDeg;
        f.aadValues[KF_FIT_TRAVEL_CHANGE][j] = e.dTravelChange * kRadToDeg;
    }
    for (uint32_t j = 0; j + 1 < ui32Points; ++j) {
        const FitPoint& from = projected[j + 1];
        const FitPoint& to = projected[j];
        const double dLength = std::hypot(to.dEast - from.dEast, to.dNorth - from.dNorth);
        // Negative where a fix fell back along the line, so the lengths add up to the net
        // progress.
        f.adSegmentLength[j] = againstTravel(directionDeg(from, to), dFitted) ? -dLength : dLength;
    }
    for (uint32_t k = 0; k < KF_FIT_SERIES; ++k) {
        f.aStatistics[k] = statistics(f.aadValues[k], ui32Points);
    }
}

/// The penalty terms of the fit: how far the newest value of a series stands out of its spread.
struct FitPenalty {
    KFGpsOnlySeries_t series;
    double dAllowed;
    double dMax;
};

// The first row is in cm, the others in degrees. Together they can take at most 80 points.
constexpr FitPenalty kFitPenalties[] = {
    {KF_FIT_POINT_DISTANCE, 50.0, 10.0},
    {KF_FIT_HEADING_CHANGE, 5.0, 20.0},
    {KF_FIT_HEADING_DEVIATION, 5.0, 30.0},
    {KF_FIT_TRAVEL_CHANGE, 5.0, 20.0},
};

/// The penalty of the newest fix on the road, from its reception and from the fit.
double fitPenalty(const KF* pKF, const KFGpsOnlyEntry_t& newest)
{
    double P = 0.0;
    if (newest.ui8Satellites <= 8) {
        // Five satellites cost 15 points; the test above keeps a count over 8 from earning a
        // bonus.
        P += 5.0 * (8 - newest.ui8Satellites);
    }
    if (newest.ui16Hdop > 1000) {
        // Integer division makes this a step: 1001 to 1999 costs 5 points, 2500 costs 10.
        P += 5.0 * (newest.ui16Hdop / 1000);
    }
    const KFGpsOnlyFit_t& f = pKF->gpsOnlyFit;
    for (const FitPenalty& t : kFitPenalties) {
        // Measures the gap between the newest value's size and the deviation in either direction.
        // A heading change of 30 degrees with a deviation of 10 gives 20 - 5 = 15 points.
        const double d = std::fabs(std::fabs(f.aadValues[t.series][0]) - f.aStatistics[t.series].dStdDev) - t.dAllowed;
        P += std::min(std::max(d, 0.0), t.dMax);
    }
    return P;
}

// Gathers reception averages, gaps and travelled distance in one walk back from the newest fix,
// and derives the score from them. The walk starts at entry 1, so the newest fix counts neither in
// the averages nor in the gaps.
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
                // A time difference of 3 adds two missing fixes. A difference of 0 adds none, yet
                // still clears the consecutive flag below.
                i32Gaps += e.i32TimeDiff - 1;
            }
        }
        if (e.i32TimeDiff != 1) {
            pKF->ui8GpsOnlyConsecutive = 0;
        }
        // Treats the surroundings of the newest fix as a plane; the cosine of the latitude shrinks
        // east because meridians converge towards the poles.
        e.dNorth = (e.dLatitude - newest.dLatitude) * VP_EARTH_RADIUS_CM;
        e.dEast = (e.dLongitude - newest.dLongitude) * VP_EARTH_RADIUS_CM * dCosLat;
        // Adds a speed as a distance, which fits entries one second apart.
        dTravelled += e.dGpsSpeed;
        // Reaching the length also ends the averaging: at 3000 cm/s and 15000 cm the walk stops at
        // entry 5, so only five entries count.
        if (j > kMinFitEntries && dTravelled >= L) {
            fitLine(pKF, j);
            pKF->ui8GpsOnlyFitDone = 1;
            break;
        }
    }
    const int32_t A = n == 0 ? 0 : i32Hdop / n;
    const int32_t B = n == 0 ? 0 : i32Sats / n;
    // Both averages are truncated: 1200 and 7 give 100 - 10 - 10 = 80. An average above eight
    // satellites adds points, so the score can exceed 100.
    double E = 100 - 10 * (A / 1000) - 10 * (8 - B);
    const bool bGoodReception = A <= 1399 && B >= 7 && i32Gaps == 0;
    // Good reception keeps the score as it is. Otherwise each missing fix costs 10 points, unless
    // a line was fitted on the road; then the penalty replaces the score altogether.
    if (!bGoodReception && (pKF->ui8GpsOnlyFitDone == 0 || pKF->ui8OnRoad == 0)) {
        E -= 10 * i32Gaps;
    } else if (!bGoodReception) {
        // On the road the fit tells how well the newest fix follows the track.
        E = 100.0 - fitPenalty(pKF, newest);
    }
    pKF->dGpsOnlyScore = E;
    pKF->i32GpsOnlyQuality = E < 0.0 ? 0 : E > 100.0 ? 10 : static_cast<int32_t>(E) / 10;
}

// Searches back for three successive entries with steady headings and takes the heading of the
// newest of them. Must run after fit, which sets the quality, the fit flag and the fitted heading
// used here.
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
        // Checked before the gap and the change, because those describe the step to the next older
        // entry, which lies outside the run.
        if (ui32Run == 3) {
            pKF->dGpsOnlyHeading = dRunHeading;
            return;
        }
        if (e.i32TimeDiff != 1) {
            break;  // a gap ends the walk
        }
        if (std::fabs(e.dHeadingChange) > T) {
            // The jump lies between this entry and the next older one, so the run restarts there.
            // With a tolerance of 30 degrees and no gaps, changes of 60, 5 and 5 degrees skip the
            // newest fix and give the heading of entry 1.
            ui32Run = 0;
        }
    }
    // After a complete walk j equals the count and is cut back to the oldest entry.
    pKF->dGpsOnlyHeading = pKF->ui8GpsOnlyFitDone != 0 ? pKF->dFittedHeading / kRadToDeg
                                                       : older(h, std::min(j, h.ui32Count - 1)).dHeading;
}

}  // namespace

// Rewinds the indexes but leaves the entries and dFittedHeading in place; the zero count and the
// cleared fit flag keep selectHeading from using them.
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
    // Written before the speed test, but a slow fix does not advance ui32Write, so the next call
    // overwrites this slot. Quality and heading then keep their earlier values.
    e.dHeading = cur.dHeading;
    if (dGpsSpeed < kGpsOnlyMinSpeed) {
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
    // pDop may be null; the entry then gets 0 satellites and kNoHdop.
    const uint16_t ui16Mask = pDop != nullptr ? pDop->ui16ValidMask : 0;
    e.ui8Satellites = (ui16Mask & KF_DOP_SATELLITES_VALID) != 0 ? pDop->ui8Value : 0;
    e.ui16Hdop = ((ui16Mask & KF_DOP_HDOP_VALID) != 0 && e.ui8Satellites > 2) ? pDop->aui16Dop[KF_DOP_HDOP_FIELD] : kNoHdop;
    ++h.ui32Write;
    if (h.ui32Count > 1) {
        fit(pKF);
        selectHeading(pKF);
    }
    // Drops the oldest entry to free the last slot. This has to wait until fit and selectHeading
    // are done, as older() counts back from ui32Write.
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
    // Once either limit is reached, the quality still falls by one per call, but distance, speed
    // and heading are no longer refreshed. Neither total is cleared here or in vpKFResetGPSOnly.
    if (pKF->i32OutageCount < params.ui16GpsOutageDrMaxTime &&
        pKF->dOutageDistance < params.ui16GpsOutageDrMaxDistance * 100.0) {
        const double v = pKF->gpsPrevious.i32Speed;
        const bool bFirst = pKF->dOutageDistance == 0.0;
        // Adds one second's worth of speed, so a call stands for one second of outage.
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
