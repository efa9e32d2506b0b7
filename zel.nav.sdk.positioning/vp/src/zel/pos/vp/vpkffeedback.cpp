// KF: the map feedback of a cycle: curve learning of the wheel track and the lateral-acceleration
// factor, the map tracking of the GNSS-only fit, and the heading and position correction.
#include <algorithm>
#include <cmath>

#include "zel/pos/vp/geometry/vpgeometry.h"
#include "zel/pos/vp/vperrorhandling.h"
#include "zel/pos/vp/vpflparams.h"
#include "zel/pos/vp/vpkf.h"
#include "zel/pos/vp/vpplfeedback.h"

namespace {

// The factor is the square of one 1/1000 degree in radians, (pi / 180000)^2, so it converts
// variances only and not headings.
constexpr double kMilliDegSqToRadSq = 3.046174365e-10;
constexpr double kOneDegree = 0.017453293;
constexpr double kFourDegrees = 0.069813172;
constexpr double kBigMapTurn = 0.436332325;              ///< 25 degrees
// About 4 degrees; a partial change must exceed this in size before it is closed into the curve's
// sub-records.
constexpr double kPartialStep = 0.0698;                  ///< rad of a sub-record
constexpr double kAcceptedCurve = 0.52;                  ///< rad
constexpr double kWheelTrackCurve = 1.4;                 ///< rad
constexpr double kLateralStep = 0.01;
constexpr int32_t kCycleStep = 9;
// Three times KF_DEFAULT_DWS_LATACC_FACTOR. Learning clips the factor at this upper end only.
constexpr double kMaxLatAccFactor = 1.2e-6;

const char* const kTxtZeroDWS = "DRPos 0, 0 aft. FB DWS";
const char* const kTxtZeroGPS = "DRPos 0, 0 aft. FB GPS";
const char* const kTxtZeroDR = "DRPos 0, 0 aft. FB DR";

/// Covariance inflation without position feedback, by speed (cm/s).
struct InflationStep {
    int32_t i32SpeedBelow;
    double dFactor;
};
// Rows must stay in ascending speed order because the first row whose limit exceeds the speed is
// taken: 1500 cm/s fails 1200, passes 2400 and gives 1.05. Below 1200 cm/s the covariance stays as
// it is.
constexpr InflationStep kInflation[] = {{1200, 1.0}, {2400, 1.05}, {0x7FFFFFFF, 1.1}};

// Only reports: a DR position that rounds to 0 in both fixed-point coordinates raises a warning
// whose text names the step just run. The position is left alone and the feedback carries on.
void traceZeroPosition(KF* pKF, const char* pszText)
{
    const DRPosition_t& dr = pKF->drPosition;
    if (std::lround(dr.position.dLatitude * VP_RAD_TO_FIXED) == 0 &&
        std::lround(dr.position.dLongitude * VP_RAD_TO_FIXED) == 0) {
        (void)VP_ERR_SET(pKF->utilities.hErrList, UT_ERR_SEV_WARNING, VP_ERR_VALUE, pszText);
    }
}

// A heading change turned by a full turn towards the sign of the curve's change.
double towardsSign(double x, double dCurve)
{
    if (dCurve > 0.0 && x < 0.0) {
        return x + VP_TWO_PI;
    }
    if (dCurve < 0.0 && x > 0.0) {
        return x - VP_TWO_PI;
    }
    return x;
}

bool gpsFresh(const KF* pKF)
{
    const GPSPosition_t& g = pKF->gpsPrevious;
    if (g.position.ui8Valid == 0) {
        return false;
    }
    // Unsigned subtraction keeps the age right when the clock wraps. The limit is one and a half
    // sample periods: at a rate of 1 s a fix counts as fresh while it is less than 1500 ms old.
    const uint32_t ui32Age = pKF->ui32UpdateTime - static_cast<uint32_t>(g.i32Further);
    return static_cast<double>(ui32Age) < vpFLParams().dGpsSampleRate * 1000.0 * 1.5;
}

bool gpsHeadingUsable(const KF* pKF)
{
    // A heading variance of -1.0 marks a fix without a known heading.
    return pKF->gpsPrevious.dHeadingVariance != -1.0 && vpKFFusionAllowed(pKF);
}

// The rear wheel-speed processor's values the curve records.
struct RearValues {
    int32_t i32Cycle;
    double dLateral;
    // A value of -1.0 keeps addDeltas from closing sub-records.
    double dReference;
};

RearValues rearValues(KF* pKF)
{
    DWSSensorProcessor& rear = *pKF->getRearDWSProcessor();
    return {rear.cycles.ui16Cycles, rear.dFilterRate, rear.getHeadingChangeStd()};
}

// Closes the partial change and distance into a sub-record. It drops the cached summary, so the
// next summarise adds up again. A full array ignores the call. The caller resets dPartial itself,
// whereas the sub-distance restarts here.
void writeSub(KFCurve_t& c, const RearValues& v)
{
    if (c.ui32Subs >= KF_CURVE_SUBRECORDS) {
        return;
    }
    c.aSubs[c.ui32Subs++] = {c.dPartial, v.i32Cycle, v.dLateral, v.i32Cycle * v.dLateral, c.i32SubDistance};
    c.i32SubDistance = 0;
    c.ui8Summarised = 0;
}

// Adds the cycle's DR deltas to the curve. The processor values are read once per cycle, so every
// sub-record closed in one call carries the same cycle and lateral value. Deltas of 0.03 rad each
// close a sub-record at the third one, with 0.09 rad.
void addDeltas(KF* pKF, KFCurve_t& c, const RearValues& v)
{
    const int32_t n = pKF->pi32NumDeltas != nullptr ? *pKF->pi32NumDeltas : 0;
    for (int32_t j = 0; j < n && pKF->pDeltaInfo != nullptr; ++j) {
        const DRDeltaInfo& e = pKF->pDeltaInfo[j];
        c.dHeadingChange += e.dHeadingChange;
        c.dPartial += e.dHeadingChange;
        c.i32Distance += e.i32Distance;
        c.i32SubDistance += e.i32Distance;
        // While the reference is missing the partial change is kept, not lost, and goes into a
        // later sub-record.
        if (std::fabs(c.dPartial) <= kPartialStep || v.dReference == -1.0) {
            continue;
        }
        const bool bNew = c.ui32Subs == 0 ||
                          (c.ui32Subs < KF_CURVE_SUBRECORDS &&
                           (c.aSubs[c.ui32Subs - 1].i32Cycle - v.i32Cycle > kCycleStep ||
                            std::fabs(v.dLateral) >= kLateralStep));
        if (bNew) {
            writeSub(c, v);
        } else {
            // Reached only with at least one sub-record present, since an empty array makes bNew
            // true. The change joins the last one, but its distance stays in i32SubDistance for
            // the next sub-record.
            c.aSubs[c.ui32Subs - 1].dPartial += c.dPartial;
        }
        c.dPartial = 0.0;
    }
}

void summarise(KFCurve_t& c)
{
    if (c.ui8Summarised != 0) {
        return;
    }
    c.adSummary[0] = c.adSummary[1] = c.adSummary[2] = 0.0;
    int32_t i32PrevCycle = c.i32StartCycle;
    for (uint32_t k = 0; k < c.ui32Subs; ++k) {
        const KFCurveSub_t& s = c.aSubs[k];
        // Each product is weighted by the cycle step from the previous sub-record, the first by
        // the step from the curve's start. From cycle 100 to 110 with a lateral value of 2.0, the
        // product is 220 and the term 2200.
        c.adSummary[0] += std::abs(s.i32Cycle - i32PrevCycle) * s.dProduct;
        c.adSummary[1] += s.i32Distance;
        c.adSummary[2] += s.dPartial;
        i32PrevCycle = s.i32Cycle;
    }
    c.ui8Summarised = 1;
}

// Learns from the heading error that remains against GNSS, divided by the lateral sum. Curves of
// 700 m or more, or with a sum of at most 200000 in size, are refused because the quotient would
// say too little.
void learnLatAcc(KF* pKF, KFCurve_t& c, KFLatAccState_t& a, double g)
{
    summarise(c);
    const double s = c.i32Distance;
    const double sum = c.adSummary[0];
    if (!(s < 70000.0 && std::fabs(sum) > 200000.0)) {
        return;
    }
    // x is a damping number that grows as the sum shrinks or the curve gets longer. For 20000 cm
    // and a sum of 400000, 0.079 * 2 / 400000 * 1e7 is 3.95, so x is 4. Above 8 the curve counts
    // only once the level is at least 2.
    const double x = std::floor(std::fabs((s * 2.2e-6 + 0.035) * 2.0 / sum) * 1e7) + 1.0;
    if (!(x <= 8.0 || a.i32Level > 1)) {
        return;
    }
    const double k = x * (a.i32Level + 1);
    // The terms in dFactor add up to k times dFactor, so the result is the old factor plus 1/k of
    // the new correction. A higher level raises k and makes each further curve move the factor
    // less.
    const double f = std::min((a.dFactor + (k - 1.0) * a.dFactor + (c.dHeadingChange - g) / sum) / k, kMaxLatAccFactor);
    if (!std::isfinite(f)) {
        return;
    }
    a.dFactor = f;
    // The rear processor gets the new factor at once; the filter's own copy follows when
    // feedbackWheelTrack writes the state back.
    pKF->getRearDWSProcessor()->dProcessNoise = f;
    a.i32Count = a.i32Count <= KF_LEARN_COUNT_MAX ? a.i32Count + 1 : KF_LEARN_COUNT_MAX;
    if ((a.i32Level + 1) * 10 < a.i32Count) {
        a.i32Level = a.i32Level > 5 ? 5 : a.i32Level + 1;
    }
}

// At least one of pG and pM must be given; with both, their mean is the reference turn. The limit
// of 120000 on the lateral sum lies below the 200000 that learnLatAcc requires, so one curve never
// teaches both values.
void learnWheelTrack(KFCurve_t& c, KFWheelTrackState_t& w, const double* pG, const double* pM)
{
    summarise(c);
    if (c.i32Distance > 19999 || std::fabs(c.adSummary[0]) >= 120000.0) {
        return;
    }
    const double r = pG != nullptr && pM != nullptr ? (*pG + *pM) / 2.0 : (pG != nullptr ? *pG : *pM);
    if (std::fabs(r) <= VP_DBL_EPSILON) {
        return;  // no reference turn: nothing to learn from
    }
    const int16_t i16Count = static_cast<int16_t>(std::min<int32_t>(w.i16Count + 1, KF_LEARN_COUNT_MAX));
    // Running mean in which the sample is the old track scaled by DR turn over reference turn.
    // With track 155 cm, count 10, a DR turn of 1.65 and a reference of 1.5 rad, the sample is
    // 170.5 and the result 156.55. The count is at least 1 here and stops at 500, so later curves
    // keep a weight of 1/500.
    const double t = (w.dTrack * (i16Count - 1) + w.dTrack * std::fabs(c.dHeadingChange) / std::fabs(r)) / i16Count;
    if (!std::isfinite(t)) {
        return;
    }
    w.i16Count = i16Count;
    w.dTrack = t;
}

void evaluateCurve(KF* pKF, KFCurve_t& c, const PLFeedback& fb, KFLatAccState_t& a, KFWheelTrackState_t& w)
{
    const VPFLParams_t& p = vpFLParams();
    double g = 0.0;
    double m = 0.0;
    // A GNSS turn needs a usable heading at both ends of the curve: the one stored by startCurve
    // and a fresh one now.
    const bool bG = c.ui8GpsStartValid != 0 && gpsFresh(pKF) && gpsHeadingUsable(pKF);
    if (bG) {
        g = towardsSign(pKF->gpsPrevious.dHeading - c.dGpsStartHeading, c.dHeadingChange);
    }
    const bool bM = fb.mapHeadingChangeValid != 0;
    if (bM) {
        m = towardsSign(fb.mapHeadingChange * VP_HEADING_TO_RAD, c.dHeadingChange);
    }
    if (pKF->history.ui8HdgCalibrated == 0) {
        return;
    }
    // A full sub-record array may have dropped the tail of the curve, so its sum is not used for
    // this factor.
    if (p.ui8DwsLatAccFactorFlag != 0 && bG && c.ui32Subs < KF_CURVE_SUBRECORDS) {
        learnLatAcc(pKF, c, a, g);
    }
    if (p.ui8WheelTrackLearnFlag != 0 && std::fabs(c.dHeadingChange) > kWheelTrackCurve && (bG || bM)) {
        learnWheelTrack(c, w, bG ? &g : nullptr, bM ? &m : nullptr);
    }
}

void startCurve(KF* pKF, KFCurve_t& c, const RearValues& v)
{
    c = KFCurve_t{};
    c.ui8Active = 1;
    if (gpsFresh(pKF) && gpsHeadingUsable(pKF)) {
        c.ui8GpsStartValid = 1;
        c.dGpsStartHeading = pKF->gpsPrevious.dHeading;
    }
    const int32_t n = pKF->pi32NumDeltas != nullptr ? *pKF->pi32NumDeltas : 0;
    c.ui32StartTime = n > 0 && pKF->pDeltaInfo != nullptr ? static_cast<uint32_t>(pKF->pDeltaInfo[0].i32TimeStamp) : 0;
    c.i32StartCycle = v.i32Cycle;
}

void feedbackWheelTrack(KF* pKF, const PLFeedback& fb)
{
    // Learning works on local copies of the factor and track states, which are written back at the
    // end whether or not anything was learned.
    KFLatAccState_t a{pKF->dDwsLatAccFactor, pKF->i32LatAccCount, pKF->i32LatAccLevel};
    KFWheelTrackState_t w{pKF->dWheelTrack, pKF->i16WheelTrackCount};
    const VPFLParams_t& p = vpFLParams();
    KFCurve_t& c = pKF->curve;
    const RearValues v = rearValues(pKF);
    if (c.ui8Active != 0) {
        addDeltas(pKF, c, v);
        if (fb.curveEnd != 0) {
            c.ui8Active = 0;
            c.ui8Summarised = 0;
            if ((p.ui8WheelTrackLearnFlag != 0 || p.ui8DwsLatAccFactorFlag != 0) && fb.curveAccepted != 0 &&
                std::fabs(c.dHeadingChange) > kAcceptedCurve) {
                // Closes the remainder below the partial step, so the summary covers the curve to
                // its end.
                writeSub(c, v);
                evaluateCurve(pKF, c, fb, a, w);
            }
        }
    }
    // Start is handled after end, so one cycle can finish a curve and open the next. The reverse
    // order would wipe the finished curve before it was evaluated. The cycle's deltas then count
    // in both curves.
    if (fb.curveStart != 0) {
        startCurve(pKF, c, v);
        addDeltas(pKF, c, v);
    }
    pKF->dDwsLatAccFactor = a.dFactor;
    pKF->i32LatAccCount = a.i32Count;
    pKF->i32LatAccLevel = a.i32Level;
    pKF->dWheelTrack = w.dTrack;
    pKF->i16WheelTrackCount = w.i16Count;
}

void feedbackGPSOnlyMap(KF* pKF, const PLFeedback& fb)
{
    const double dMapHeading = fb.mapHeading * VP_HEADING_TO_RAD;
    if (pKF->ui8GpsOnly != 0) {
        pKF->ui8BigTurn = 0;
        const double b = vpNormalizeAnglePi(pKF->dPrevMapHeading - dMapHeading);
        // The map distance restarts when it falls below the previous one: 500 to 800 adds 300, 800
        // to 120 adds 120. A heading jump above 25 degrees counts as a turn only while the map
        // distance is at most 999 cm.
        if (std::fabs(b) <= kBigMapTurn || fb.mapDistance > 999) {
            pKF->i32MapDistanceSinceTurn += fb.mapDistance < pKF->i32PrevMapDistance
                                                ? fb.mapDistance
                                                : fb.mapDistance - pKF->i32PrevMapDistance;
        } else {
            pKF->ui8BigTurn = 1;
            pKF->i32MapDistanceSinceTurn = fb.mapDistance;
        }
        pKF->ui8OnRoad = fb.onRoad;
    }
    // Kept outside GNSS-only mode too, so that the first cycle in that mode compares with the
    // cycle just before it.
    pKF->dPrevMapHeading = dMapHeading;
    pKF->i32MapReference = fb.mapReference;
    pKF->i32PrevMapDistance = fb.mapDistance;
}

// The feedback heading unwrapped to lie within half a turn of the DR heading (1/1000 degree).
int32_t unwrapHeading(int32_t h, double dDrHeading)
{
    const int32_t f = static_cast<int32_t>(std::lround(dDrHeading * VP_RAD_TO_HEADING));
    const int32_t d = h - f;
    const int32_t d2 = d >= 0 ? d - VP_HEADING_FULL : d + VP_HEADING_FULL;
    if (std::abs(d2) < std::abs(d)) {
        return d2 < 0 ? h - VP_HEADING_FULL : h + VP_HEADING_FULL;
    }
    return h;
}

void fuseFeedbackHeading(KF* pKF, const PLFeedback& fb)
{
    DRPosition_t& dr = pKF->drPosition;
    pKF->i32HeadingCode = 4;
    const int32_t h = unwrapHeading(fb.heading, dr.dHeading);
    // Fused on a copy, because the new variance is taken over only from (5 degrees)^2 upwards;
    // below that the DR position gets just the heading.
    DRPosition_t fused = dr;
    vpKFFuseHeading(fused, h * VP_HEADING_TO_RAD, fb.hdgVar * kMilliDegSqToRadSq, fb.hdgWeight);
    if (fused.dHeadingVariance >= KF_HEADING_VARIANCE_5DEG) {
        dr.setHeadingAndVariance(fused.dHeading, fused.dHeadingVariance);
    } else {
        dr.setHeading(fused.dHeading);
    }
    pKF->i32HeadingResult = h;
}

// Pulls the DR heading towards the matched road's heading.
void pullToMapHeading(KF* pKF, const PLFeedback& fb)
{
    DRPosition_t& dr = pKF->drPosition;
    const double dMap = fb.mapHeading * VP_HEADING_TO_RAD;
    const double r = vpNormalizeAnglePi(dr.dHeading - dMap);
    const double dCandidate = vpNormalizeAngle2Pi(dMap - r / 10.0);
    const bool bSourceWheel = vpFLParams().i32DRSourceMode == 1;
    const double dSpeed3 = 3.0 * pKF->i32Speed;
    // Three times the speed, read as 1/1000 degree, with a floor of 4 degrees: 2000 cm/s allows 6
    // degrees, and the floor ends near 1333 cm/s.
    const double dTolerance = dSpeed3 >= 4000.0 ? dSpeed3 * VP_HEADING_TO_RAD : kFourDegrees;
    if (std::fabs(r) < kOneDegree && bSourceWheel) {
        dr.setHeading(dCandidate);
    }
    if (std::fabs(r) < dTolerance && fb.separation == PL_SEPARATION_NONE && pKF->i32Speed > 400 && bSourceWheel) {
        dr.setHeading(dCandidate);
    }
}

void feedbackHeading(KF* pKF, const PLFeedback& fb)
{
    DRPosition_t& dr = pKF->drPosition;
    pKF->i32HeadingResult = fb.heading;
    pKF->i32HeadingCode = 2;
    switch (fb.hdgKind) {
    case PL_FB_HDG_SET_5DEG:
        dr.setHeadingAndVariance(fb.heading * VP_HEADING_TO_RAD, KF_HEADING_VARIANCE_5DEG);
        break;
    case PL_FB_HDG_SET:
        dr.setHeading(fb.heading * VP_HEADING_TO_RAD);
        break;
    case PL_FB_HDG_FUSE:
        if (fb.heading != VP_INVALID_VALUE) {
            fuseFeedbackHeading(pKF, fb);
        }
        // Runs after the fusion, so the comparison with the road uses the heading already
        // corrected.
        if (fb.mapHeading != VP_INVALID_VALUE) {
            pullToMapHeading(pKF, fb);
        }
        break;
    default:
        pKF->i32HeadingResult = -1;
        pKF->i32HeadingCode = 0;
        break;
    }
}

void inflateCovariance(KF* pKF)
{
    DRPosition_t& dr = pKF->drPosition;
    double dFactor = 1.0;
    for (const InflationStep& s : kInflation) {
        if (pKF->i32Speed < s.i32SpeedBelow) {
            dFactor = s.dFactor;
            break;
        }
    }
    // If either diagonal element would pass the limit, a standard deviation of 500 m, nothing is
    // scaled. Otherwise all four elements take the same factor, which keeps the matrix's
    // correlation.
    if (dr.adCovariance[0] * dFactor <= KF_MAX_COVARIANCE && dr.adCovariance[3] * dFactor <= KF_MAX_COVARIANCE) {
        for (double& c : dr.adCovariance) {
            c *= dFactor;
        }
    }
}

void feedbackPosition(KF* pKF, const PLFeedback& fb)
{
    DRPosition_t& dr = pKF->drPosition;
    pKF->i32PositionCode = 4;
    const double dLat = fb.position.i32Lat * VP_FIXED_TO_RAD;
    const double dLon = fb.position.i32Lon * VP_FIXED_TO_RAD;
    double adR[4] = {-1.0, -1.0, -1.0, -1.0};
    if (fb.position.adCovariance[0] != -1.0) {
        // Element 2 is left out because the matrix is symmetric and element 1 already holds the
        // cross term.
        const double adDeg[3] = {fb.position.adCovariance[0], fb.position.adCovariance[1], fb.position.adCovariance[3]};
        vpKFCovDegToCm(adDeg, dLat, adR);
    }
    switch (fb.positionKind) {
    case PL_FB_POS_FUSE:
    case PL_FB_POS_FUSE_MATCHED: {
        // The update reads its input while writing the output, so it gets a separate copy.
        const DRPosition_t in = dr;
        vpKFMeasurementUpdate(dr, in, dLat, dLon, adR, 0.5);
        break;
    }
    case PL_FB_POS_SET:
        pKF->i32PositionCode = 2;
        if (fb.posMode == 1) {
            const DRPosition_t in = dr;
            vpKFMeasurementUpdate(dr, in, dLat, dLon, adR, 0.5);
        } else {
            std::copy(std::begin(adR), std::end(adR), std::begin(dr.adCovariance));
        }
        // Overwrites the coordinates in both modes; with posMode 1 the update before it therefore
        // serves for the covariance.
        dr.setPosition(dLat, dLon);
        break;
    default:
        // On the road without a position kind, the covariance is not inflated and the code stays
        // 4.
        if (fb.onRoad == 0) {
            pKF->i32PositionCode = 0;
            inflateCovariance(pKF);
        }
        break;
    }
}

}  // namespace

// The heading must already lie within half a turn of the position's, since the blend is linear;
// only the result is wrapped to a full turn. Equal variances move the heading by half of w.
void vpKFFuseHeading(DRPosition_t& position, double dHeading, double dVariance, double w)
{
    const double a = position.dHeading;
    const double v2 = position.dHeadingVariance * position.dHeadingVariance;
    const double k = v2 / (dVariance * dVariance + v2) * w;
    position.dHeading = vpNormalizeAngle2Pi(a + (dHeading - a) * k);
    position.dHeadingVariance = v2 - v2 * k;
}

int vpKFFeedback(KF* pKF, const PLFeedback* pFeedback)
{
    if (vpFLParams().ui8PLFeedback != 0 && pFeedback != nullptr) {
        feedbackWheelTrack(pKF, *pFeedback);
        traceZeroPosition(pKF, kTxtZeroDWS);
        feedbackGPSOnlyMap(pKF, *pFeedback);
        traceZeroPosition(pKF, kTxtZeroGPS);
        feedbackHeading(pKF, *pFeedback);
        feedbackPosition(pKF, *pFeedback);
        traceZeroPosition(pKF, kTxtZeroDR);
    }
    // These two steps run even with feedback switched off or absent, so the current fix is not
    // left marked valid after the cycle.
    pKF->gpsCurrent.position.ui8Valid = 0;
    pKF->av0Processor.deactivate();
    return 0;
}
