// KF: the GNSS intake with its standard deviation, the fusion decision, the delayed update on the
// history window and the 2x2 measurement update.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "zel/pos/vp/geometry/vpgeometry.h"
#include "zel/pos/vp/vpflparams.h"
#include "zel/pos/vp/vpgps.h"
#include "zel/pos/vp/vpkf.h"
#include "zel/pos/vp/vpspeedp.h"

namespace {

constexpr double kFineToRad = 1.7453293e-9;       ///< 1e-7 degree to radians
constexpr double kHistoryConstant = 33.0;
constexpr double kMinSigma = 2500.0;              ///< cm
constexpr double kMaxSigma = 50000.0;
constexpr double kMin2DSigma = 5000.0;
// Floor of the gate on the gap between DR position and fix: the gate is three standard deviations
// but at least 100 m. As kMinSigma gives only 3 * 2500 = 7500, this floor decides until the
// deviation passes about 3333 cm.
constexpr double kMinMismatch = 10000.0;          ///< cm
constexpr int32_t kResetMismatches = 6;
constexpr uint16_t kHeadingAccuracyLimit = 3500;

// Velocity flag bits.
constexpr uint8_t kVelSpeed = 0x08;
constexpr uint8_t kVelHeading = 0x10;

// Fields of the GNSS messages as the filter reads them.
constexpr int kVelEast = 0;
constexpr int kVelNorth = 1;
constexpr int kVelUp = 2;
constexpr int kVelSpeedField = 3;
constexpr int kVelHeadingField = 4;
constexpr int kDopSecondAccuracyField = 3;
constexpr int kDopHeadingAccuracyField = 4;

// The fix type sits in the low 16 bits of the field, so the upper half is masked off before
// comparing.
uint32_t fixType(const GPSDOPMsg_t& dop)
{
    return dop.ui32FixType & 0xFFFFu;
}

double squareSum(double a, double b)
{
    return a * a + b * b;
}

/// North and east distance in cm from `from` to `to`, east scaled at the latitude of `to`.
void displacement(const VPGeoPosition& to, const VPGeoPosition& from, double& n, double& e)
{
    // Both angles are in radians, so an angle times the earth radius is an arc in cm: 1e-6 rad of
    // latitude is about 637 cm. The result points towards `to`; swapping the arguments turns its
    // sign.
    n = (to.dLatitude - from.dLatitude) * VP_EARTH_RADIUS_CM;
    e = (to.dLongitude - from.dLongitude) * VP_EARTH_RADIUS_CM * vpCos(static_cast<float>(to.dLatitude));
}

// The figure grows as the fix gets worse: with the heading accuracy value, with the inconsistency
// c and with falling speed. Adding 1 keeps a zero input from wiping out the product or dividing by
// zero.
double qualityWeight(double v, double c, double a, double k)
{
    const auto sq = [](double x) { return x * x; };
    // The speed term has a floor of 25 that joins without a jump: at v = 3999 the quotient 20000 /
    // 4000 is 5 and its square 25, and higher speeds keep that value.
    const double dSpeedTerm = (2000.0 / (v + 1.0) < 0.5) ? 25.0 : sq(20000.0 / (v + 1.0));
    return sq((a + 1.0) / 3000.0 * 10.0) * sq((c + 1.0) * 10.0) * dSpeedTerm * sq(45.0 / k * 10.0);
}

// Inconsistency of the latest step in percent of speed plus distance. An empty ring or a zero sum
// yields 1000, a poor figure, instead of a division by zero.
double consistencyFigure(const KFGPSConsistency_t& ring)
{
    if (ring.ui32Fill == 0) {
        return 1000.0;
    }
    // ui32Write names the next free slot, so the newest entry lies one before it. Adding the ring
    // size first keeps the unsigned index from wrapping below zero when ui32Write is 0.
    const double* newest = ring.adEntries[(ring.ui32Write + KF_GPS_CONSISTENCY_RING - 1) % KF_GPS_CONSISTENCY_RING];
    return newest[1] == 0.0 ? 1000.0 : 100.0 * newest[0] / newest[1];
}

// The open slot that one fix fills in two halves: fillHistoryGps writes the GNSS values, then
// commitHistory the DR values and moves ui32Write on. Until that move the slot does not count as
// history, and the next fix overwrites it.
KFHistoryEntry_t& writeEntry(KF* pKF)
{
    return pKF->history.aEntries[std::min(pKF->history.ui32Write, KF_HISTORY_SIZE - 1)];
}

// Reads the newest consistency entry and dGpsDistance from the filter, so both must already belong
// to this fix when it is called.
void fillHistoryGps(KF* pKF, const FLLogicalMsg_t& fix, double n, double e, double psi)
{
    const GPSDOPMsg_t& dop = *fix.pDOP;
    KFHistoryEntry_t& entry = writeEntry(pKF);
    const GPSPosition_t& gps = pKF->gpsCurrent;
    const double v = gps.i32Speed;
    entry.dSpeed = v;
    entry.dConsistency = consistencyFigure(pKF->gpsConsistency);
    entry.dConstant = kHistoryConstant;
    entry.ui16HeadingAccuracy = dop.aui16Dop[kDopHeadingAccuracyField];
    entry.ui16SecondAccuracy = dop.aui16Dop[kDopSecondAccuracyField];
    entry.dHeadingAccuracy = entry.ui16HeadingAccuracy;
    // What remains of the displacement after taking off one second of driving at the fix's speed
    // along its course. With e = 1000 cm, a course due east and v = 900 cm/s, 100 cm is left over.
    entry.dDispEast = e - vpSin(static_cast<float>(psi)) * v;
    entry.dDispNorth = n - vpCos(static_cast<float>(psi)) * v;
    entry.dQualityWeight = qualityWeight(v, entry.dConsistency, entry.dHeadingAccuracy, entry.dConstant);
    vpGPSPositionDelta(&entry.delta, gps, pKF->gpsPrevious, pKF->dGpsDistance);
    entry.ai32Speeds[0] = gps.i32Speed;
    entry.ai32Speeds[1] = pKF->i32GpsSpeed3D;
    entry.ai32Speeds[2] = gps.i32Speed;
    entry.ai32Speeds[3] = VP_GPS_INVALID_VALUE;
}

void appendConsistency(KF* pKF, double v, double d, double h, double c)
{
    // Standing still gives no direction to compare, so such a step leaves the ring as it was.
    if (std::fabs(v) <= VP_DBL_EPSILON && std::fabs(d) <= VP_DBL_EPSILON) {
        return;
    }
    KFGPSConsistency_t& ring = pKF->gpsConsistency;
    const float fh = static_cast<float>(h);
    const float fc = static_cast<float>(c);
    double* entry = ring.adEntries[ring.ui32Write];
    // Length of the difference between two vectors: the speed along one heading change and the
    // distance along the other. With v = 1000, d = 900 and both angles equal, the entry is 100
    // over 1900, which consistencyFigure reports as about 5.3 percent.
    entry[0] = std::sqrt(squareSum(v * vpCos(fh) - d * vpCos(fc), v * vpSin(fh) - d * vpSin(fc)));
    entry[1] = v + d;
    ring.ui32Write = (ring.ui32Write + 1) % KF_GPS_CONSISTENCY_RING;
    ring.ui32Fill = std::min(ring.ui32Fill + 1, KF_GPS_CONSISTENCY_RING);
}

/// The DR part of the newest history entry; commits it when both rear wheels saw as many messages.
void commitHistory(KF* pKF, const DRPosition_t& position)
{
    KFHistory_t& h = pKF->history;
    // A step without distance data would leave a hole in the series, so the window starts anew
    // instead of bridging it.
    if (pKF->ui8DistanceData == 0) {
        vpKFClearHistory(pKF);
        return;
    }
    const DWSSensorProcessor& rear = pKF->rearDWS;
    KFHistoryEntry_t& entry = writeEntry(pKF);
    entry.i32AVCount = pKF->i32AVCount;
    entry.i32AVSum = pKF->i32AVSum;
    entry.i32CenterPulses = pKF->aWheels[VPSP_WHEELTYPE_CENTER].i32PulsesSinceLearn;
    entry.i32LeftCount = rear.aRecords[DWS_ACTIVE_LEFT].i32PulsesSinceLearn;
    entry.i32RightCount = rear.aRecords[DWS_ACTIVE_RIGHT].i32PulsesSinceLearn;
    entry.i32RearValue = rear.i32DistanceCount;
    entry.dDrHeadingChange = pKF->dHeadingSum;
    // Leaving here keeps ui32Write in place: the half-written slot stays uncommitted and is used
    // again for the next fix.
    if (rear.aRecords[DWS_ACTIVE_LEFT].i32MsgCount != rear.aRecords[DWS_ACTIVE_RIGHT].i32MsgCount) {
        return;
    }
    h.ui32Count = std::min(h.ui32Count + 1, KF_HISTORY_SIZE);
    entry.dDrLatitude = position.position.dLatitude;
    entry.dDrLongitude = position.position.dLongitude;
    entry.dDrDistance = pKF->distance.i32DistanceCount < 1 ? 0.0 : pKF->distance.dTotalDistance;
    entry.ui8ReverseSeen = pKF->ui8ReverseSeen;
    ++h.ui32Write;
    // The window is evaluated while it is full, before the shift drops the oldest entry.
    // Afterwards ui32Write points at the last slot, so the newest committed entry is still at
    // ui32Write - 1, which the readers of the history rely on.
    if (h.ui32Write >= KF_HISTORY_SIZE) {
        vpKFEvaluateWindow(pKF);
        std::copy(std::begin(h.aEntries) + 1, std::end(h.aEntries), std::begin(h.aEntries));
        h.ui32Write = KF_HISTORY_SIZE - 1;
    }
}

void resetToGps(KF* pKF, DRPosition_t& position)
{
    position.setGeoPosition(pKF->gpsCurrent.position);
    std::copy(std::begin(pKF->gpsCurrent.adCovariance), std::end(pKF->gpsCurrent.adCovariance),
              position.adCovariance);
    pKF->ui8DRInitialised = 1;
    pKF->ui8GpsReset = 1;
}

/// Sum of the DR heading changes of the last `age` committed entries.
double recentDrHeadingChange(const KF* pKF, int32_t i32Age)
{
    double dSum = 0.0;
    const KFHistory_t& h = pKF->history;
    // Walks back from the newest committed entry. The second bound stops the index from running
    // below zero in a short history, and an age of 0 sums nothing.
    for (int32_t i = 1; i <= i32Age && static_cast<uint32_t>(i) <= h.ui32Write; ++i) {
        dSum += h.aEntries[h.ui32Write - i].dDrHeadingChange;
    }
    return dSum;
}

// Acts on i32FusionKind, so it must run after vpKFFuseGPS has settled the kind, including the
// change that gpsOnlyDistance makes to it.
void fuseHeading(KF* pKF, DRPosition_t& position)
{
    const GPSPosition_t& gps = pKF->gpsCurrent;
    switch (pKF->i32FusionKind) {
    case KF_FUSION_NONE:
        // Without a fusion decision the GNSS heading serves only as a start value, while the DR
        // heading has no known variance. A heading that is already known is left alone.
        if (position.dHeadingVariance == VP_UNKNOWN_VARIANCE) {
            vpKFHeadingFromGPS(pKF, position, gps);
        }
        break;
    case KF_FUSION_RESET:
        if (pKF->ui8GpsOnly != 0 && pKF->dGpsOnlyHeading != VP_GPS_INVALID_VALUE) {
            position.setHeadingAndVariance(pKF->dGpsOnlyHeading, pKF->dGpsOnlyHeadingVariance);
        } else {
            position.setHeadingAndVariance(gps.dHeading, gps.dHeadingVariance);
        }
        break;
    case KF_FUSION_KALMAN: {
        const GPSDOPMsg_t* pDop = pKF->pLastDOP;
        // The heading is replaced here and not blended, so a fix without a valid heading accuracy,
        // or with one at or above the limit, must not get through.
        if (pDop == nullptr || (pDop->ui16ValidMask & KF_DOP_HEADING_ACCURACY_VALID) == 0 ||
            pDop->aui16Dop[kDopHeadingAccuracyField] >= kHeadingAccuracyLimit) {
            break;
        }
        const KFHistory_t& h = pKF->history;
        double dHeading = gps.dHeading;
        // The GNSS heading belongs to the time of the fix and has to be carried forward to now.
        // Within the history this is the sum of the DR heading changes since then; for an older
        // fix the difference of the two trajectory directions takes its place.
        if (static_cast<uint32_t>(pKF->i32GpsAge) < h.ui32Count) {
            dHeading += recentDrHeadingChange(pKF, pKF->i32GpsAge);
        } else {
            dHeading += h.dGpsTrajectoryDir - h.dDrTrajectoryDir;
        }
        position.setHeadingAndVariance(vpNormalizeAngle2Pi(dHeading), KF_HEADING_VARIANCE_5DEG);
        break;
    }
    default:
        break;
    }
}

// The fix's index, time and position (the fine one when it agrees with the coarse one); age 0.
void readFixPosition(GPSPosition_t& gps, const GPSPositionMsg_t& pos)
{
    gps.i32FixIndex = static_cast<int32_t>(pos.ui32TowSeconds);
    gps.i32Further = static_cast<int32_t>(pos.ui32TimeStamp);
    // The fine value is in 1e-7 degree, so dividing by 100 brings it to the coarse unit, cut
    // towards zero. A fine 481234567 agrees with a coarse 4812345; with 4812346 the test fails and
    // the coarse pair is used. Both coordinates must agree, so the two resolutions are never
    // mixed.
    if (pos.i32Latitude == pos.i32LatitudeFine / 100 && pos.i32Longitude == pos.i32LongitudeFine / 100) {
        gps.position.setValid(pos.i32LatitudeFine * kFineToRad, pos.i32LongitudeFine * kFineToRad);
    } else {
        gps.position.setValid(pos.i32Latitude * VP_FIXED_TO_RAD, pos.i32Longitude * VP_FIXED_TO_RAD);
    }
    gps.i32Further2 = 0;  // age
}

// The fix's ground speed, its 3D speed with a 3D fix, and whether it shows the vehicle reversing.
void readFixVelocity(KF* pKF, GPSPosition_t& gps, const GPSVelocityMsg_t& vel, const GPSDOPMsg_t& dop)
{
    const double ve = vel.ai32Velocity[kVelEast];
    const double vn = vel.ai32Velocity[kVelNorth];
    const double vu = vel.ai32Velocity[kVelUp];
    gps.i32Speed = (vel.ui8ValidMask & kVelSpeed) != 0 ? vel.ai32Velocity[kVelSpeedField]
                                                       : vpRoundHalfAway(std::sqrt(squareSum(ve, vn)));
    if (dop.ui32FixType == 3) {
        pKF->i32GpsSpeed3D = vpRoundHalfAway(std::sqrt(squareSum(ve, vn) + vu * vu));
        // A zero 3D speed is replaced by the ground speed, which may come from the receiver's own
        // speed field and differ from the velocity components.
        if (pKF->i32GpsSpeed3D == 0) {
            pKF->i32GpsSpeed3D = gps.i32Speed;
        }
    } else {
        pKF->i32GpsSpeed3D = VP_GPS_INVALID_VALUE;
    }

    if ((vel.ui8ValidMask & kVelHeading) != 0) {
        // A source that gives the vehicle's heading with a signed velocity (the pose graph's
        // estimate) shows reversing as a velocity against the heading; a receiver's course never is.
        const double dHeading = vel.ai32Velocity[kVelHeadingField] * VP_HEADING_TO_RAD;
        // Projects the velocity onto the heading. With heading 0 (north) and a north velocity of
        // -300 the result is -300, which marks the step as reversing. Without a heading the value
        // of an earlier fix stays, while vpKFReadGPS clears the flag each time.
        pKF->dGpsOnlyReference = ve * std::sin(dHeading) + vn * std::cos(dHeading);
        pKF->ui8GpsOnlyReversal = pKF->dGpsOnlyReference < 0.0 ? 1 : 0;
    }
}

// The fix's course: its heading where it has one, else the direction of its velocity.
double fixCourse(const GPSVelocityMsg_t& vel)
{
    const double ve = vel.ai32Velocity[kVelEast];
    const double vn = vel.ai32Velocity[kVelNorth];
    // East goes first and north second, so the angle counts clockwise from north: a velocity due
    // east gives a quarter turn.
    return (vel.ui8ValidMask & kVelHeading) != 0 ? vel.ai32Velocity[kVelHeadingField] * VP_HEADING_TO_RAD
                                                 : vpAtan2(static_cast<float>(ve), static_cast<float>(vn));
}

// The fix's heading and travel angle from its course and its displacement (n, e over d) from the
// previous fix, which it keeps when it did not move; returns the heading change, invalid without
// a move.
double fixHeadings(GPSPosition_t& gps, const GPSPosition_t& prev, double psi, double n, double e, double d,
                   uint32_t ui32Dt)
{
    double dHeadingChange = VP_GPS_INVALID_VALUE;
    // With no displacement there is no direction of travel to compute, so the angles of the
    // previous fix carry on and a stop does not turn the heading.
    if (d == 0.0) {
        gps.dSecondAngle = prev.dSecondAngle;
        gps.dHeading = prev.dHeading;
        gps.dHeadingVariance = prev.dHeadingVariance;
    } else {
        dHeadingChange = ui32Dt < 2 ? vpNormalizeAngle2Pi(vpNormalizeAnglePi(psi) - vpNormalizeAnglePi(prev.dHeading))
                                    : psi;
        gps.setHeadingAndVariance(psi, KF_HEADING_VARIANCE_5DEG);
        double dTravel = vpAtan2(static_cast<float>(e), static_cast<float>(n));
        // The arctangent gives western directions as negative angles; a full turn is added, so -90
        // degrees becomes 270.
        if (dTravel < 0.0) {
            dTravel += VP_TWO_PI;
        }
        gps.dSecondAngle = vpNormalizeAngle2Pi(dTravel);
    }
    return dHeadingChange;
}

// The fix delta of the step, the consistency ring and the history entry from the movement since
// the previous fix.
void recordFixMovement(KF* pKF, const FLLogicalMsg_t& fix, double n, double e, double d, double psi,
                       double dHeadingChange)
{
    const GPSPosition_t& gps = pKF->gpsCurrent;
    const GPSPosition_t& prev = pKF->gpsPrevious;
    const double dTravelChange = vpNormalizeAngle2Pi(gps.dSecondAngle) - vpNormalizeAngle2Pi(prev.dSecondAngle);
    pKF->gpsDelta.i32TimeStamp = gps.i32Further;
    pKF->gpsDelta.dHeadingChange = dTravelChange;
    pKF->gpsDelta.i32HeadingChange = VP_GPS_INVALID_VALUE;
    pKF->gpsDelta.i32Distance = vpRoundHalfAway(d);
    // Must precede fillHistoryGps, which takes its consistency figure from the entry appended
    // here.
    appendConsistency(pKF, gps.i32Speed, d, dHeadingChange, dTravelChange);

    pKF->dGpsHeadingChange = dHeadingChange;
    pKF->dGpsSpeed = gps.i32Speed;
    pKF->dGpsDistance = d;
    fillHistoryGps(pKF, fix, n, e, psi);
}

}  // namespace

// Empties the window through its counters alone. Entries, flags and trajectory directions keep
// their old contents, so a reader has to check ui32Count or ui32Write before using an entry.
void vpKFClearHistory(KF* pKF)
{
    pKF->history.ui32Write = 0;
    pKF->history.ui32Count = 0;
}

// Standard deviation of the current fix in cm. It compares gpsCurrent with gpsPrevious and uses
// the newest committed history entry, which is that of an earlier fix, so it belongs after
// readFixPosition and before commitHistory and vpKFRollGPS.
double vpKFGPSStdDev(const KF* pKF, const GPSDOPMsg_t& dop)
{
    const VPFLParams_t& params = vpFLParams();
    double sigma = 0.0;
    // The reported accuracy counts only when no HDOP is given and it is not below the configured
    // deviation; otherwise the figure is built up from HDOP.
    if ((dop.ui16ValidMask & KF_DOP_ACCURACY_VALID) != 0 && dop.ui32Value >= params.dStdGps &&
        (dop.ui16ValidMask & KF_DOP_HDOP_VALID) == 0) {
        sigma = dop.ui32Value;
    } else {
        sigma = dop.aui16Dop[KF_DOP_HDOP_FIELD] / static_cast<double>(VP_GPS_DOP_SCALE) * params.dStdGps;
        if ((dop.ui16ValidMask & KF_DOP_SATELLITES_VALID) != 0 && dop.ui8Value < 8) {
            // Each satellite short of eight adds 5 m: five satellites add 1500 cm.
            sigma += (8 - dop.ui8Value) * 500.0;
        }
        if ((dop.ui16ValidMask & KF_DOP_FIX_TYPE_VALID) != 0 && fixType(dop) == 2) {
            sigma = std::max(sigma, kMin2DSigma);
        }
        const GPSPosition_t& prev = pKF->gpsPrevious;
        if (prev.i32Further2 != 0) {
            // A third of the way driven over the age plus one second: an age of 5 at 2000 cm/s
            // gives 4000 cm.
            sigma = std::max(sigma, (1.0 + prev.i32Further2) * prev.i32Speed / 3.0);
        }
        const KFHistory_t& h = pKF->history;
        if (prev.position.ui8Valid != 0 && h.ui32Count > KF_HISTORY_SIZE - 1 && h.ui32Write > 0) {
            const KFHistoryEntry_t& newest = h.aEntries[h.ui32Write - 1];
            const double dGps = newest.delta.dValue;
            const double dDr = newest.dDrDistance;
            // Starts from the deviation of the previous fix, since the covariance holds its
            // square. Together with the reduction below, this lets the deviation fall by at most
            // 1500 cm from one fix to the next once the history is full.
            double e = std::sqrt(std::fabs(prev.adCovariance[0]));
            if (h.ui8DistCalibrated != 0) {
                e += params.dGpsStdDistMultInc * std::fabs(dGps - dDr);
            }
            const double delta = std::fabs(newest.delta.dHeadingDiff - newest.dDrHeadingChange);
            // Here GNSS and DR disagree on the turn by more than about 10 degrees over more than
            // 1.5 m. Up to about 60 degrees the addition is 100 times the tangent, 55 cm at 0.5
            // rad; beyond that, where the tangent would soar, it is a flat 1500 cm.
            if (delta > 0.17 && dDr > 150.0) {
                if (delta < 1.047) {
                    const double c = vpCos(static_cast<float>(delta));
                    if (c != 0.0) {
                        e += 100.0 * vpSin(static_cast<float>(delta)) / c;
                    }
                } else {
                    e += 1500.0;
                }
            }
            const double dSinceFix = pKF->distance.dTotalDistance;
            const int32_t i32Dt = pKF->gpsCurrent.i32FixIndex - prev.i32FixIndex;
            // Fixes one second apart whose distances agree within 20 percent earn trust back. With
            // e = 6000 and 1000 cm driven it drops by 500; with e = 12000 it drops by 1500. The
            // maximum taken afterwards keeps the result from going below the HDOP figure.
            if (dSinceFix != 0.0 && i32Dt == 1 && dDr != 0.0 && std::fabs(dGps - dDr) / dDr < 0.2 && delta < 1.047) {
                e -= e >= 10000.0 ? 1500.0 : std::min(std::fabs(dSinceFix) * 0.5, 750.0);
            }
            sigma = std::max(sigma, e);
        }
    }
    return std::min(std::max(sigma, kMinSigma), kMaxSigma);
}

// Returns 0 once a movement between two fixes is recorded, and -1 for an unusable message set or
// for the first fix, which only supplies the starting position.
int vpKFReadGPS(KF* pKF, const FLLogicalMsg_t& fix)
{
    pKF->ui8GpsOnlyReversal = 0;
    pKF->gpsDelta = GPSFixDeltaInfo{};
    const auto* pPos = static_cast<const GPSPositionMsg_t*>(fix.pPayload);
    const GPSVelocityMsg_t* pVel = fix.pVelocity;
    const GPSDOPMsg_t* pDop = fix.pDOP;
    const GPSTimeMsg_t* pTime = fix.pTime;
    if (pPos == nullptr || pVel == nullptr || pDop == nullptr || pTime == nullptr || pPos->ui32Status != 0 ||
        pVel->ui32Status != 0 || pDop->ui32Status != 0 || pTime->ui32Status != 0) {
        pKF->pLastDOP = nullptr;
        return -1;
    }
    // Only the pointer is kept, and vpKFFuseGPS reads through it later, so the message must
    // outlive the fusion of this fix.
    pKF->pLastDOP = pDop;
    ++pKF->ui8GpsFixes;
    pKF->ui8GpsOnlyFixSeen[0] = pKF->ui8GpsOnlyFixSeen[1] = 1;

    GPSPosition_t& gps = pKF->gpsCurrent;
    const GPSPosition_t& prev = pKF->gpsPrevious;
    readFixPosition(gps, *pPos);
    pKF->i32GpsAge = 0;
    readFixVelocity(pKF, gps, *pVel, *pDop);
    const double sigma = vpKFGPSStdDev(pKF, *pDop);
    gps.adCovariance[0] = gps.adCovariance[3] = sigma * sigma;
    gps.adCovariance[1] = gps.adCovariance[2] = 0.0;

    if (prev.position.ui8Valid == 0) {
        pKF->gpsPrevious.position = gps.position;
        return -1;
    }
    const uint32_t ui32Dt = static_cast<uint32_t>(gps.i32FixIndex) - static_cast<uint32_t>(prev.i32FixIndex);
    // Mismatches must come from fixes at most one second apart to add up to a reset. The
    // subtraction is unsigned, so an index that runs backwards turns into a huge step and clears
    // the count as well.
    if (ui32Dt > 1) {
        pKF->i32Mismatch = 0;
    }
    double n = 0.0;
    double e = 0.0;
    displacement(gps.position, prev.position, n, e);
    const double d = std::sqrt(squareSum(n, e));
    const double psi = fixCourse(*pVel);
    const double dHeadingChange = fixHeadings(gps, prev, psi, n, e, d, ui32Dt);
    recordFixMovement(pKF, fix, n, e, d, psi, dHeadingChange);
    return 0;
}

// Needs the distance driven since the last roll, so it has to be asked before vpKFRollGPS sets
// that to zero.
bool vpKFFusionAllowed(const KF* pKF)
{
    static constexpr KFWindowFlag_t kNeeded[] = {KF_WF_EVALUATED, KF_WF_HDG_TOL,    KF_WF_DIST_CONSISTENT,
                                                 KF_WF_GPS_DIST_MIN, KF_WF_SPEED, KF_WF_CONSECUTIVE};
    if (pKF->distance.dTotalDistance == 0.0) {
        return false;
    }
    return std::all_of(std::begin(kNeeded), std::end(kNeeded),
                       [pKF](KFWindowFlag_t f) { return pKF->history.aui8Flags[f] != 0; });
}

bool vpKFHeadingFusionAllowed(const KF* pKF)
{
    double dMean = 0.0;
    // Until the ring has filled, the mean stays 0 and the angular velocity does not hold the
    // fusion back. The mean is signed, so equal swings left and right cancel out.
    if (pKF->ui8AVRingFilled != 0) {
        for (double d : pKF->adAVRing) {
            dMean += d;
        }
        dMean /= KF_AV_RING;
    }
    return vpKFFusionAllowed(pKF) && pKF->history.aui8Flags[KF_WF_HDG_CONSISTENT] != 0 &&
           pKF->history.aui8Flags[KF_WF_DIST_RATIO] != 0 && std::fabs(dMean) < vpFLParams().ui32GpsFusionAngVelTol;
}

void vpKFHeadingFromGPS(KF* pKF, DRPosition_t& position, const GPSPosition_t& gps)
{
    const VPFLParams_t& params = vpFLParams();
    const double dDr = pKF->distance.dTotalDistance;
    // Takes the variance along with the heading only on a straight, sufficiently long stretch
    // where the DR distance matches the GNSS speed, read as the distance of one second.
    if (pKF->history.aui8Flags[KF_WF_HDG_15DEG] != 0 && dDr > params.i16MinDrDistForHdg &&
        std::fabs(dDr - pKF->dGpsSpeed) <= params.i16MaxDrGpsDistDelta &&
        std::abs(pKF->i32AVSum) <= params.i16MaxStraightAngVelDelta) {
        position.setHeadingAndVariance(gps.dHeading, gps.dHeadingVariance);
    } else {
        position.setHeading(gps.dHeading);
    }
}

namespace {

/// The time from the previous fix to the current one in ms, from their time stamps; 0 when the
/// stamps do not give it (unset, not increasing, or farther apart than a distance can be taken over).
uint32_t fixInterval(const GPSPosition_t& current, const GPSPosition_t& previous)
{
    constexpr uint32_t kLongestIntervalMs = 9999;
    if (current.i32Further == 0 || previous.i32Further == 0) {
        return 0;
    }
    const uint32_t ui32Dt = static_cast<uint32_t>(current.i32Further) - static_cast<uint32_t>(previous.i32Further);
    // A stamp that went back wraps to a huge number: 1200 after 2200 gives 4294966296, fails the
    // limit and returns 0, as do equal stamps. The caller then falls back to its other estimates.
    return ui32Dt <= kLongestIntervalMs ? ui32Dt : 0;
}

/// The distance of the step from the GNSS speed (GNSS-only mode): the speed over the time between
/// the two fixes. Without that time, by the fixes' whole GPS seconds while the GNSS-only quality is
/// low and as one second of driving otherwise.
void gpsOnlyDistance(KF* pKF)
{
    constexpr int32_t kQualityForSpeed = 7;
    constexpr double kGpsOnlyDistanceVariance = 100.0;
    // Also steers the heading: fuseHeading sees this kind afterwards and takes the GNSS-only
    // heading where there is one.
    pKF->i32FusionKind = KF_FUSION_RESET;
    const GPSPosition_t& gps = pKF->gpsCurrent;
    const uint32_t ui32IntervalMs = fixInterval(gps, pKF->gpsPrevious);
    double d = 0.0;
    if (ui32IntervalMs != 0) {
        // Speed is in cm/s and the interval in ms: 1500 cm/s over 200 ms makes 300 cm.
        d = pKF->dGpsSpeed * ui32IntervalMs / 1000.0;
    } else {
        d = pKF->i32GpsOnlyQuality < kQualityForSpeed
                ? (gps.i32FixIndex - pKF->gpsPrevious.i32FixIndex) * pKF->dGpsSpeed
                : pKF->dGpsSpeed;
    }
    if (pKF->ui8GpsOnlyReversal != 0 && pKF->dGpsOnlyReference < 0.0) {
        d = -d;
    }
    pKF->distance.dCycleDistance += d;
    pKF->distance.i32Time = gps.i32Further;
    pKF->distance.dDistanceVariance = kGpsOnlyDistanceVariance;
    pKF->ui8DRInitialised = 1;
    pKF->i32PositionCode = KF_FUSION_RESET;
}

/// Fusion steps 9 (GNSS-only) and 10: the DR position becomes the fix.
void resetPosition(KF* pKF, DRPosition_t& position)
{
    constexpr double kGpsOnlyCrossTerm = 3.15;
    if (pKF->ui8GpsOnly != 0) {
        gpsOnlyDistance(pKF);
    }
    resetToGps(pKF, position);
    if (pKF->ui8GpsOnly != 0) {
        // Set after resetToGps, which copies the fix's whole covariance with its zero cross terms
        // and would overwrite these.
        position.adCovariance[1] = position.adCovariance[2] = kGpsOnlyCrossTerm;
    }
}

}  // namespace

// Expects a fix read by vpKFReadGPS and sums not yet cleared by vpKFRollGPS. It commits the
// history, judges the mismatch, then resets the position, corrects it or leaves it, and handles
// the heading last.
int vpKFFuseGPS(KF* pKF, DRPosition_t& position)
{
    pKF->i32FusionKind = KF_FUSION_NONE;
    const GPSPosition_t& gps = pKF->gpsCurrent;
    const bool bGpsOnly = pKF->ui8GpsOnly != 0;
    if (pKF->ui8DRInitialised == 0) {
        vpKFHeadingFromGPS(pKF, position, gps);
        pKF->i32PositionCode = KF_FUSION_RESET;
        resetPosition(pKF, position);
    } else {
        double n = 0.0;
        double e = 0.0;
        displacement(gps.position, position.position, n, e);
        const double r = std::sqrt(squareSum(n, e));
        // Comes before the flag checks below because it may evaluate the window and so renew the
        // flags they read.
        commitHistory(pKF, position);
        if (bGpsOnly) {
            vpKFGPSTrajectoryFit(pKF, pKF->pLastDOP, pKF->dGpsSpeed);
        }
        // For a deviation of 5000 cm the gate is 15000 cm. One fix inside it sets the count back
        // to zero, so only an unbroken run leads to a reset.
        if (r > std::max(3.0 * std::sqrt(std::fabs(gps.adCovariance[0])), kMinMismatch)) {
            ++pKF->i32Mismatch;
        } else {
            pKF->i32Mismatch = 0;
        }
        pKF->ui8PositionFusion = vpKFFusionAllowed(pKF) ? 1 : 0;
        pKF->ui8HeadingFusion = vpKFHeadingFusionAllowed(pKF) ? 1 : 0;
        if (pKF->ui8HeadingFusion != 0) {
            pKF->i32FusionKind = KF_FUSION_KALMAN;
        }
        // The position update goes by this set and not by ui8PositionFusion: it asks for heading
        // consistency and distance ratio, but not for the speed and minimum distance flags.
        static constexpr KFWindowFlag_t kKalman[] = {KF_WF_EVALUATED, KF_WF_DIST_CONSISTENT, KF_WF_HDG_CONSISTENT,
                                                     KF_WF_HDG_TOL,   KF_WF_CONSECUTIVE,     KF_WF_DIST_RATIO};
        const bool bGpsFeedback = pKF->ui8ForceGPSFeedback != 0 || pKF->ui8RoadNetwork == 0;
        const bool bFlags = std::all_of(std::begin(kKalman), std::end(kKalman),
                                        [pKF](KFWindowFlag_t f) { return pKF->history.aui8Flags[f] != 0; });
        const int32_t k = bFlags && bGpsFeedback ? KF_FUSION_KALMAN : KF_FUSION_NONE;
        if (pKF->i32Mismatch >= kResetMismatches && pKF->distance.dTotalDistance != 0.0 && bGpsFeedback &&
            pKF->history.aui8Flags[KF_WF_HDG_15DEG] != 0) {
            pKF->i32Mismatch = 0;
            pKF->i32FusionKind = KF_FUSION_RESET;
            pKF->i32PositionCode = KF_FUSION_RESET;
            resetPosition(pKF, position);
        } else if (bGpsOnly) {
            resetPosition(pKF, position);
        } else {
            pKF->i32PositionCode = k;
            if (k == KF_FUSION_KALMAN) {
                vpKFDelayedGPSUpdate(pKF, position);
            }
        }
    }
    // Read only now, since resetPosition can still change the kind in GNSS-only mode.
    pKF->i32HeadingCode = pKF->i32FusionKind;
    fuseHeading(pKF, position);
    return 0;
}

// Corrects the DR position as it was when the fix was taken, then carries that correction forward
// to the present through the stored history.
int vpKFDelayedGPSUpdate(KF* pKF, DRPosition_t& position)
{
    KFHistory_t& h = pKF->history;
    const GPSPosition_t& gps = pKF->gpsCurrent;
    const uint32_t ui32Back = static_cast<uint32_t>(pKF->i32GpsAge) + 1;
    // When the matching entry is not in the history, the fix itself becomes the position. The cast
    // makes a negative age huge, so it ends up here too.
    if (position.position.ui8Valid == 0 || static_cast<uint32_t>(pKF->i32GpsAge) >= h.ui32Count ||
        ui32Back > h.ui32Write) {
        position.setGeoPosition(gps.position);
        std::copy(std::begin(gps.adCovariance), std::end(gps.adCovariance), position.adCovariance);
        return 0;
    }
    const uint32_t ui32Index = h.ui32Write - ui32Back;
    const double dLatH = h.aEntries[ui32Index].dDrLatitude;
    const double dLonH = h.aEntries[ui32Index].dDrLongitude;
    // Only the position goes back in time; the covariance used in the update is the present one.
    position.setPosition(dLatH, dLonH);
    vpKFMeasurementUpdate(position, position, gps.position.dLatitude, gps.position.dLongitude, gps.adCovariance,
                          vpFLParams().dGpsFusionKWeight);
    const double dDLat = position.position.dLatitude - dLatH;
    const double dDLon = position.position.dLongitude - dLonH;
    // Shifting each later entry by the same amount keeps the driven shape intact and the history
    // in line with the corrected position, so a later delayed fix is not compared with stale
    // positions.
    for (uint32_t i = ui32Index; i < h.ui32Write; ++i) {
        h.aEntries[i].dDrLatitude += dDLat;
        h.aEntries[i].dDrLongitude += dDLon;
    }
    const KFHistoryEntry_t& newest = h.aEntries[h.ui32Write - 1];
    position.setPosition(newest.dDrLatitude, newest.dDrLongitude);
    return 0;
}

// Kalman update for latitude and longitude. `out` and `in` may be the same object, as in
// vpKFDelayedGPSUpdate, so results are computed in locals before `out` is written.
void vpKFMeasurementUpdate(DRPosition_t& out, const DRPosition_t& in, double dLat, double dLon, const double adR[4],
                           double w)
{
    // The weight scales the gain: 0 ignores the fix, 1 is the full Kalman step, and the limits
    // rule out overshooting or moving away from the fix.
    w = std::min(std::max(w, 0.0), 1.0);
    const double* P = in.adCovariance;
    const double S[4] = {P[0] + adR[0], P[1] + adR[1], P[2] + adR[2], P[3] + adR[3]};
    const double det = S[0] * S[3] - S[1] * S[2];
    // A singular or non-finite sum cannot be inverted, so the state passes through unchanged.
    if (det == 0.0 || !std::isfinite(det)) {
        if (&out != &in) {
            out = in;
        }
        return;
    }
    const double Si[4] = {S[3] / det, -S[1] / det, -S[2] / det, S[0] / det};
    double K[4];
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 2; ++c) {
            // With variances 4 for the state and 12 for the fix, no cross terms and w = 1, the
            // gain is 4 / 16 = 0.25 and the position moves a quarter of the way. The gain is a
            // plain ratio, so variances in cm² can act on differences in radians.
            K[r * 2 + c] = (P[r * 2] * Si[c] + P[r * 2 + 1] * Si[2 + c]) * w;
        }
    }
    const double y[2] = {dLat - in.position.dLatitude, dLon - in.position.dLongitude};
    const double dDLat = K[0] * y[0] + K[1] * y[1];
    const double dDLon = K[2] * y[0] + K[3] * y[1];
    double Pn[4];
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 2; ++c) {
            // The covariance shrinks by the gain's share: in the same example 4 - 0.25 * 4 = 3.
            Pn[r * 2 + c] = P[r * 2 + c] - (K[r * 2] * P[c] + K[r * 2 + 1] * P[2 + c]);
        }
    }
    const double dLatIn = in.position.dLatitude;
    const double dLonIn = in.position.dLongitude;
    if (&out != &in) {
        out = in;
    }
    out.setPosition(dLatIn + dDLat, dLonIn + dDLon);
    // A variance above the limit, or one that is not a number, fails this test; `out` then keeps
    // the covariance of `in` although its position has moved.
    if (Pn[0] <= KF_MAX_COVARIANCE && Pn[3] <= KF_MAX_COVARIANCE) {
        std::copy(std::begin(Pn), std::end(Pn), out.adCovariance);
    }
}

// Closes the step: the sums since the last fix restart and the current fix becomes the previous
// one. Called before vpKFFuseGPS it would wipe the distance and pulse counts that commitHistory
// and the fusion checks read.
void vpKFRollGPS(KF* pKF)
{
    pKF->distance.dTotalDistance = 0.0;
    pKF->distance.i32DistanceCount = 0;
    for (VPSpeedFilterState_t& wheel : pKF->aWheels) {
        wheel.i32PulsesSinceLearn = 0;
    }
    pKF->dHeadingSum = 0.0;
    pKF->i32AVCount = 0;
    pKF->i32AVSum = 0;
    pKF->ui8DistanceData = 0;
    pKF->ui8ReverseSeen = 0;
    pKF->gpsPrevious = pKF->gpsCurrent;
}
