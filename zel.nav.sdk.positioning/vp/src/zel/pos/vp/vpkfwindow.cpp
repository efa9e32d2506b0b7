// KF: the evaluation of the calibration history window, the distance-per-pulse learning per fix
// and the gyro zero-offset learning with its filtered mean.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "zel/pos/vp/geometry/vpgeometry.h"
#include "zel/pos/vp/vpflparams.h"
#include "zel/pos/vp/vpkf.h"
#include "zel/pos/vp/vpspeedp.h"

namespace {

// Compares the motion seen by GNSS and by dead reckoning over four history entries, rates their
// agreement in flags and learns sensor calibration from it. vpKFEvaluateWindow sums the window,
// runs the checks that clear flags, and then learns the gyro zero offset and the distances per
// pulse if the window qualifies. vpKFLearnDPP is a separate path that learns distances per pulse
// from a single GNSS interval, using the heading change the evaluation left in the history.
// vpKFLearnAV0 passes values through vpKFFilteredMean, which drops outliers, and decides whether
// the mean replaces the offset in use.
constexpr double kWindowOneDegree = 0.01745329252;
constexpr double kTwoDegrees = 0.03490658504;
constexpr double kFiveDegrees = 0.0872664626;
constexpr double kTenDegrees = 0.1745329252;
constexpr double kFifteenDegrees = 0.2617993878;
constexpr double kMaxSpeedChange = 0.025;
constexpr double kMinConstantSpeed = 700.0;   ///< cm/s
constexpr double kMinFusionSpeed = 690.0;     ///< cm/s
constexpr double kMinWindowDistance = 2000.0; ///< cm
constexpr double kMaxDistanceDiffPercent = 10.0;
constexpr int32_t kMaxAV0Deviation = 14;
constexpr int16_t kCalibratedSamples = 50;
constexpr uint32_t kMinMeanValues = 5;
constexpr uint32_t kKeptValuesLimit = 30;

/// Relearning interval in ms by quality class and count class.
int32_t relearnInterval(uint8_t q, uint8_t c)
{
    constexpr int32_t kMinute = 60000;
    // Count classes 1 and 2 give one minute whatever the quality. Otherwise the quality class
    // gives the minutes, capped at three for count class 3: quality 4 waits three minutes there
    // and four with count class 4. A quality outside 1 to 4 is handled as 5.
    if (q >= 1 && q <= 4) {
        const int32_t i32Base = q * kMinute;
        if (c == 1 || c == 2) {
            return kMinute;
        }
        return c == 3 ? std::min(i32Base, 3 * kMinute) : i32Base;
    }
    if (c == 1 || c == 2) {
        return kMinute;
    }
    return c == 3 ? 3 * kMinute : 5 * kMinute;
}

// The smaller the change against the scale, the higher the class: with a scale of 30 a change of 2
// gives 5, a change of 4 gives 4, and 15 or more gives 1.
uint8_t qualityClass(double dChange, double dScale)
{
    static constexpr double kDivisors[] = {10.0, 5.0, 3.0, 2.0};
    uint8_t q = 5;
    for (double dDivisor : kDivisors) {
        if (dChange < dScale / dDivisor) {
            return q;
        }
        --q;
    }
    return 1;
}

uint8_t countClass(uint32_t ui32Values)
{
    return ui32Values < 10 ? 1 : ui32Values < 20 ? 2 : ui32Values < 30 ? 3 : 4;
}

// A distance sensor of another kind leaves ui8DistCalibrated as it was. Called after the checks,
// so a new flag value first counts in the next evaluation.
void updateWheelFlags(KF* pKF)
{
    const VPFLParams_t& params = vpFLParams();
    KFHistory_t& h = pKF->history;
    const auto calibrated = [](const VPSpeedFilterState_t& s) { return s.i16LearnCount >= kCalibratedSamples; };
    if (params.ui32DistanceSensor == VPFL_CENTER_SPEED_PULSE) {
        h.ui8DistCalibrated = calibrated(pKF->aWheels[VPSP_WHEELTYPE_CENTER]) ? 1 : 0;
    } else if (params.ui32DistanceSensor == VPFL_DIFFERENTIAL_SPEED_PULSE) {
        h.ui8DistCalibrated =
            calibrated(pKF->aWheels[VPSP_WHEELTYPE_LEFT]) && calibrated(pKF->aWheels[VPSP_WHEELTYPE_RIGHT]) ? 1 : 0;
    }
    const DWSSensorProcessor& rear = pKF->rearDWS;
    h.ui8HdgCalibrated =
        calibrated(rear.aRecords[DWS_ACTIVE_LEFT]) && calibrated(rear.aRecords[DWS_ACTIVE_RIGHT]) ? 1 : 0;
}

/// Whether a wheel record may learn from this fix's GNSS speed.
bool mayLearn(const KF* pKF, const VPSpeedFilterState_t& s)
{
    // A record without a value may learn its first one even if the last window ended in a turn.
    // After that, the newest entry of that window must have turned by no more than one degree.
    const bool bUnknown = s.dDpp == 0.0 && s.dDppVariance == VP_UNKNOWN_VARIANCE;
    const bool bStraight = std::fabs(pKF->history.dLastGpsHeadingChange) <= kWindowOneDegree;
    return s.i16LearnLevel == 0 && (bUnknown || bStraight) && s.i32PulsesSinceLearn != 0 && pKF->ui8ReverseSeen == 0;
}

/// The evaluated window of the history: its GNSS entries and, the GNSS age earlier, the DR
/// entries they pair with.
struct HistoryWindow {
    explicit HistoryWindow(const KF& kf)
        : h(kf.history),
          ui32Age(std::min(static_cast<uint32_t>(std::max(kf.i32GpsAge, 0)), KF_HISTORY_SIZE - KF_HISTORY_EVAL))
    {
    }
    // The window sits in fixed slots 6 to 9 and ui32Count is not consulted, so the history has to
    // be full for the result to mean anything.
    const KFHistoryEntry_t& gps(uint32_t i) const { return h.aEntries[kFirst + i]; }
    // The constructor limits the age to 0 to 6, so the index cannot fall below 0. An age of 2
    // pairs slots 6 to 9 with slots 4 to 7.
    const KFHistoryEntry_t& dr(uint32_t i) const { return h.aEntries[kFirst + i - ui32Age]; }

    static constexpr uint32_t kFirst = KF_HISTORY_SIZE - KF_HISTORY_EVAL;
    const KFHistory_t& h;
    const uint32_t ui32Age;
};

/// The sums over the window's entries.
struct WindowSums {
    double H[KF_HISTORY_EVAL] = {};  ///< GNSS heading change up to each entry
    double dG = 0.0;                 ///< GNSS distance
    double dDrSum = 0.0;             ///< DR distance
    double adGpsVec[2] = {};
    double adDrVec[2] = {};
    int32_t i32AVCount = 0;
    int32_t i32AVSum = 0;
    int32_t i32Center = 0;
    int32_t i32Left = 0;
    int32_t i32Right = 0;
};

/// Sums the window; feeds the wheel data to the DWS processors and clears the constant-speed and
/// straight flags where an entry breaks them.
WindowSums sumWindow(KF* pKF, const HistoryWindow& w)
{
    KFHistory_t& h = pKF->history;
    WindowSums s;
    double dH = 0.0;
    double dD = 0.0;
    for (uint32_t i = 0; i < KF_HISTORY_EVAL; ++i) {
        const KFHistoryEntry_t& g = w.gps(i);
        const KFHistoryEntry_t& r = w.dr(i);
        dH += g.delta.dHeadingDiff;
        // Accumulated from the heading before the first entry; the GNSS vector below is built in
        // that same frame.
        s.H[i] = dH;
        s.dG += g.delta.i32IndexDiff * g.delta.dSpeedMean;
        if (i > 0) {
            const double v = g.delta.dSpeed;
            const double vp = w.gps(i - 1).delta.dSpeed;
            // The zero sum is tested first to avoid the division. 1000 and 1030 cm/s give 60 /
            // 2030, about 3 percent, which is over the limit of 2.5.
            if (v + vp == 0.0 || std::fabs(v - vp) * 2.0 / (v + vp) > kMaxSpeedChange) {
                h.ui8ConstantSpeed = 0;
            }
        }
        s.adGpsVec[0] += g.delta.dValue * vpCos(static_cast<float>(dH));
        s.adGpsVec[1] += g.delta.dValue * vpSin(static_cast<float>(dH));
        dD += r.dDrHeadingChange;
        s.dDrSum += r.dDrDistance;
        s.adDrVec[0] += r.dDrDistance * vpCos(static_cast<float>(dD));
        s.adDrVec[1] += r.dDrDistance * vpSin(static_cast<float>(dD));
        s.i32AVCount += r.i32AVCount;
        s.i32AVSum += r.i32AVSum;
        s.i32Center += r.i32CenterPulses;
        s.i32Left += r.i32LeftCount;
        s.i32Right += r.i32RightCount;
        // Pairs the GNSS distance and turn with the wheel counts of the earlier DR entry; front
        // and rear receive the same counts.
        const double dReference = g.delta.i32IndexDiff * g.delta.dSpeedMean;
        pKF->frontDWS.updateWheelData(dReference, g.delta.dHeadingDiff, r.i32LeftCount, r.i32RightCount);
        pKF->rearDWS.updateWheelData(dReference, g.delta.dHeadingDiff, r.i32LeftCount, r.i32RightCount);
        if (g.delta.dSpeedMean < kMinConstantSpeed || g.delta.i32IndexDiff != 1) {
            h.ui8ConstantSpeed = 0;
        }
        if (std::fabs(dH) > kFiveDegrees) {
            h.aui8Flags[KF_WF_STRAIGHT] = 0;
        }
    }
    return s;
}

/// The speed flag, the DR trajectory direction and the distance consistency of the window.
void checkDistance(KF* pKF, const HistoryWindow& w, const WindowSums& s)
{
    KFHistory_t& h = pKF->history;
    uint8_t* f = h.aui8Flags;
    // The first speed comes from the slot of the newest paired DR entry, so with an age above 0 it
    // is not the newest GNSS speed.
    f[KF_WF_SPEED] =
        (h.aEntries[KF_HISTORY_SIZE - 1 - w.ui32Age].dSpeed > kMinFusionSpeed && pKF->i32Speed > kMinFusionSpeed) ? 1
                                                                                                              : 0;
    h.dDrTrajectoryDir = vpAtan2(static_cast<float>(s.adDrVec[1]), static_cast<float>(s.adDrVec[0]));
    // The zero case avoids the division. 4000 cm from GNSS against 3500 cm from DR gives 12.5
    // percent.
    const double dPercent = s.dG == 0.0 ? kMaxDistanceDiffPercent : std::fabs(s.dG - s.dDrSum) * 100.0 / s.dG;
    // Less than 20 m on either side is too short to compare. The percentage counts only for a
    // calibrated sensor, since a wrong distance per pulse would fail it by itself.
    if (s.dG < kMinWindowDistance || s.dDrSum < kMinWindowDistance ||
        (dPercent >= kMaxDistanceDiffPercent && h.ui8DistCalibrated != 0)) {
        f[KF_WF_DIST_CONSISTENT] = 0;
    }
}

/// The checks of each GNSS entry against its DR entry: distances, headings, consecutiveness and
/// the gyro zero offset; the GNSS trajectory direction.
void checkWindowEntries(KF* pKF, const HistoryWindow& w, const WindowSums& s)
{
    const VPFLParams_t& params = vpFLParams();
    KFHistory_t& h = pKF->history;
    uint8_t* f = h.aui8Flags;
    // While the heading comes from rear wheels that are not yet calibrated, both heading flags
    // keep their initial 1.
    const bool bSkipHeadingTests = params.i32HeadingSensor == static_cast<int32_t>(VPFL_DIFFERENTIAL_SPEED_PULSE) &&
                                   h.ui8HdgCalibrated == 0;
    for (uint32_t i = 0; i < KF_HISTORY_EVAL; ++i) {
        const KFHistoryEntry_t& g = w.gps(i);
        const KFHistoryEntry_t& r = w.dr(i);
        const double dGps = g.delta.dValue;
        const double dDr = r.dDrDistance;
        const double dDiff = std::fabs(g.delta.dHeadingDiff - r.dDrHeadingChange);
        // Overwritten for each entry, so both fields end up with the values of the newest one;
        // mayLearn later reads the GNSS heading change.
        h.dLastHeadingDiff = dDiff;
        h.dLastGpsHeadingChange = g.delta.dHeadingDiff;
        if (dGps < params.i16MinGpsDistForHdg) {
            f[KF_WF_GPS_DIST_MIN] = 0;
        }
        if (!bSkipHeadingTests) {
            if (dGps == 0.0 || dDr == 0.0 || dDiff > kFifteenDegrees) {
                f[KF_WF_HDG_15DEG] = 0;
            }
            if (dDiff > params.dGpsFusionHdgTol) {
                f[KF_WF_HDG_TOL] = 0;
            }
        }
        if (g.delta.i32IndexDiff != 1) {
            f[KF_WF_CONSECUTIVE] = 0;
        }
        // Relative to the DR distance, with zero tested before the division: 1000 cm of DR against
        // 900 cm of GNSS gives 0.1.
        if (dGps == 0.0 || dDr == 0.0 || std::fabs((dDr - dGps) / dDr) > params.dGpsFusionDistRatioTol) {
            f[KF_WF_DIST_RATIO] = 0;
        }
        // Zero marks the direction as not yet computed. If it really is zero, it is computed again
        // from the same sums with the same result.
        if (h.dGpsTrajectoryDir == 0.0) {
            h.dGpsTrajectoryDir = vpAtan2(static_cast<float>(s.adGpsVec[1]), static_cast<float>(s.adGpsVec[0]));
        }
        // The accumulated heading at each entry must stay within ten degrees of the direction of
        // the whole GNSS path.
        if (std::fabs(h.dGpsTrajectoryDir - s.H[i]) >= kTenDegrees) {
            f[KF_WF_HDG_CONSISTENT] = 0;
        }
        // An entry without gyro readings says nothing about the offset and is passed over, which
        // also avoids a division by zero.
        if (r.i32AVCount != 0 && std::abs(pKF->av0.i32AV0 - r.i32AVSum / r.i32AVCount) > kMaxAV0Deviation) {
            f[KF_WF_AV0_CONSISTENT] = 0;
        }
    }
}

/// The gyro zero offset and the distances per pulse learnt from a straight, consistent window.
void learnFromWindow(KF* pKF, const WindowSums& s)
{
    const VPFLParams_t& params = vpFLParams();
    const KFHistory_t& h = pKF->history;
    const uint8_t* f = h.aui8Flags;
    // The headings accumulate, so the last element is the net turn over the four entries.
    const double dH3 = std::fabs(s.H[KF_HISTORY_EVAL - 1]);
    // Below count class 3 a failed offset check is tolerated; otherwise an early offset more than
    // 14 units off would block the very learning that corrects it.
    if (s.i32AVCount != 0 && params.ui8AVLearnFlag != 0 && dH3 < kWindowOneDegree && f[KF_WF_DIST_CONSISTENT] != 0 &&
        (f[KF_WF_AV0_CONSISTENT] != 0 || pKF->av0.ui8CountClass < 3)) {
        vpKFLearnAV0(pKF, s.i32AVSum / s.i32AVCount);
    }
    if (h.ui8ConstantSpeed != 0 && params.ui8DppLearnFlag != 0) {
        if (dH3 < kWindowOneDegree) {
            const VPLearnWindows_t& windows = vpSpeedLearnWindows();
            // The center pulses feed two separate records, one for the distance and one for the
            // wheel.
            vpSpeedFilterUpdateDpp(&pKF->centerDistance.speedFilter, s.dG, s.i32Center, windows);
            vpSpeedFilterUpdateDpp(&pKF->aWheels[VPSP_WHEELTYPE_CENTER], s.dG, s.i32Center, windows);
            vpSpeedFilterUpdateDpp(&pKF->aWheels[VPSP_WHEELTYPE_LEFT], s.dG, s.i32Left, windows);
            vpSpeedFilterUpdateDpp(&pKF->aWheels[VPSP_WHEELTYPE_RIGHT], s.dG, s.i32Right, windows);
        }
        updateWheelFlags(pKF);
    }
}

}  // namespace

int vpKFEvaluateWindow(KF* pKF)
{
    KFHistory_t& h = pKF->history;
    h.dGpsTrajectoryDir = 0.0;
    h.dDrTrajectoryDir = 0.0;
    // The flags start at 1 and the later steps only clear them, so this has to come before
    // sumWindow.
    std::fill(h.aui8Flags + KF_WF_EVALUATED, h.aui8Flags + KF_WF_COUNT, uint8_t{1});
    h.dLastHeadingDiff = VP_GPS_INVALID_VALUE;
    h.dLastGpsHeadingChange = VP_GPS_INVALID_VALUE;
    h.ui8ConstantSpeed = 1;

    const HistoryWindow w(*pKF);
    const WindowSums sums = sumWindow(pKF, w);
    checkDistance(pKF, w, sums);
    checkWindowEntries(pKF, w, sums);
    // Learning reads the flags and so follows the checks. A zero offset learnt here is first
    // compared in the next evaluation.
    learnFromWindow(pKF, sums);
    // sumWindow has fed both processors; they are cleared after compute, so that it runs while
    // this window's data is still in place.
    pKF->rearDWS.compute();
    pKF->frontDWS.clearCalEntries();
    pKF->rearDWS.clearCalEntries();
    return 0;
}

int vpKFLearnDPP(KF* pKF)
{
    const VPFLParams_t& params = vpFLParams();
    if (params.ui8DppLearnFlag == 0) {
        return 0;
    }
    const double d = pKF->dGpsDistance;
    const double v = pKF->dGpsSpeed;
    // Must be exactly 1 below, so that speed and distance cover the same interval. 1000 cm against
    // 1080 cm/s differs by 8 percent and passes; 1120 cm/s does not.
    const int32_t i32Dt = pKF->gpsCurrent.i32FixIndex - pKF->gpsPrevious.i32FixIndex;
    // Compared with the invalid value before it is folded, because folding would turn that value
    // into an ordinary angle.
    const double dChange = pKF->dGpsHeadingChange;
    // The change is folded into [-pi, pi] so that a turn to either side counts by its size.
    if (d < params.i16MinSigGpsDist || d == 0.0 || std::fabs((v - d) / d) > 0.1 || i32Dt != 1 ||
        dChange == VP_GPS_INVALID_VALUE || std::fabs(vpNormalizeAnglePi(dChange)) > kTwoDegrees) {
        return 0;
    }
    for (VPSpeedFilterState_t& wheel : pKF->aWheels) {
        if (mayLearn(pKF, wheel)) {
            vpSpeedFilterUpdate(&wheel, v);
        }
    }
    pKF->frontDWS.update();
    pKF->rearDWS.update();
    const VPSpeedFilterState_t& center = pKF->aWheels[VPSP_WHEELTYPE_CENTER];
    // Once the center wheel has a known value, it overrides the left and right ones in both
    // processors, so this must follow their updates. The variance is not copied.
    if (center.dDppVariance != VP_UNKNOWN_VARIANCE) {
        for (DWSSensorProcessor* pDws : {&pKF->frontDWS, &pKF->rearDWS}) {
            pDws->aRecords[DWS_ACTIVE_LEFT].dDpp = center.dDpp;
            pDws->aRecords[DWS_ACTIVE_RIGHT].dDpp = center.dDpp;
        }
    }
    VPSpeedFilterState_t& cd = pKF->centerDistance.speedFilter;
    if (cd.i16LearnLevel == 0 && mayLearn(pKF, cd)) {
        vpSpeedFilterUpdate(&cd, v);
    }
    return 0;
}

// Returns false and leaves the mean alone while fewer than five values are held. Rejected values
// leave the ring for good, so a call can end with fewer than five, and the next ones may return
// false until it has refilled.
bool vpKFFilteredMean(KFAV0State_t& s, double dValue, double dTolerance)
{
    if (s.ui32Fill == KF_AV0_RING) {
        // Shifts out the oldest value, so the values stay in order of arrival from slot 0 and the
        // append below has room.
        std::copy(s.adRing + 1, s.adRing + KF_AV0_RING, s.adRing);
        --s.ui32Fill;
    }
    s.adRing[s.ui32Fill++] = dValue;
    s.ui32Write = s.ui32Fill % KF_AV0_RING;
    if (s.ui32Fill < kMinMeanValues) {
        return false;
    }
    double dAll = 0.0;
    for (uint32_t i = 0; i < s.ui32Fill; ++i) {
        dAll += s.adRing[i];
    }
    dAll /= s.ui32Fill;
    // Once a mean exists it is the center of the band, so a new outlier cannot pull the band
    // towards itself.
    const double dRef = s.ui8HasMean != 0 ? s.dMean : dAll;
    uint32_t ui32Kept = 0;
    for (uint32_t i = 0; i < s.ui32Fill; ++i) {
        if (s.adRing[i] > dRef - dTolerance && s.adRing[i] < dRef + dTolerance) {
            // Compacts in place: the kept count never exceeds i, so no unread value is lost. With
            // reference 100 and tolerance 5, the values 98, 101, 103, 120 and 99 keep four, with a
            // mean of 100.25.
            s.adRing[ui32Kept++] = s.adRing[i];
        }
    }
    s.ui8HasMean = 1;
    // With no value inside the band, the old mean no longer describes the data. The ring restarts
    // from the mean of all values, and dVariance keeps its earlier value.
    if (ui32Kept == 0) {
        s.adRing[0] = dAll;
        s.ui32Fill = 1;
        s.dMean = dAll;
        return true;
    }
    s.ui32Fill = ui32Kept;
    double dSum = 0.0;
    for (uint32_t i = 0; i < ui32Kept; ++i) {
        dSum += s.adRing[i];
    }
    s.dMean = dSum / ui32Kept;
    double dSq = 0.0;
    for (uint32_t i = 0; i < ui32Kept; ++i) {
        dSq += (s.adRing[i] - s.dMean) * (s.adRing[i] - s.dMean);
    }
    s.dVariance = ui32Kept > 1 ? dSq / (ui32Kept - 1) : 0.0;
    s.ui32Write = s.ui32Fill % KF_AV0_RING;
    return true;
}

// Adds the value to the ring even when it is too early to relearn. A result of 1 means a learning
// cycle was closed, which includes the case where the offset was kept.
int vpKFLearnAV0(KF* pKF, int32_t i32Mean)
{
    const VPFLParams_t& params = vpFLParams();
    KFAV0State_t& a = pKF->av0;
    const bool bReady = vpKFFilteredMean(a, i32Mean, params.i32GyroNoiseTol);
    const int32_t i32Interval = relearnInterval(a.ui8QualityClass, a.ui8CountClass);
    // A mean of exactly 0 counts as no result. The waiting time applies once dead reckoning is
    // initialised; before that a ready mean is used at once.
    if (!bReady || a.dMean == 0.0 || (pKF->ui8DRInitialised != 0 && a.i32SinceLearn <= i32Interval)) {
        return 0;
    }
    const int32_t i32Old = a.i32AV0;
    // An offset with both classes at 4 or above is not replaced by a mean of 30 values or fewer,
    // but the timer and the ring restart all the same.
    if (!(a.ui8QualityClass >= 4 && a.ui8CountClass >= 4 && a.ui32Fill <= kKeptValuesLimit)) {
        const int32_t i32New = vpRoundHalfAway(a.dMean);
        // Judges the new offset by how little it moved: a mean of 2003.6 after 2000 rounds to
        // 2004, a change of 4.
        a.ui8QualityClass = qualityClass(std::abs(i32Old - i32New), params.dAVScaleFactor);
        a.ui8CountClass = countClass(a.ui32Fill);
        a.i32AV0 = i32New;
        a.i32State = 2;
        a.i32LearnSource = 2;
        a.i16LearnTemperature = pKF->i16Temperature;
    }
    a.i32SinceLearn = 0;
    // Seeds the ring with the offset held before this call, so four more values are needed for the
    // next mean. dMean stays in place as the reference for filtering them.
    a.adRing[0] = i32Old;
    a.ui32Fill = 1;
    a.ui32Write = 1;
    return 1;
}
