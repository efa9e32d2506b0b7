// The gyro processor's learners: the AV0 supervisor with its GNSS correction and the AVS
// learner over turns seen by three detectors.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "zel/pos/vp/geometry/vpgeometry.h"
#include "zel/pos/vp/vpangvel.h"
#include "zel/pos/vp/vpangvelframe.h"
#include "zel/pos/vp/vpangvelproc.h"
#include "zel/pos/vp/vpfl.h"
#include "zel/pos/vp/vpflcb.h"
#include "zel/pos/vp/vpfllearned.h"
#include "zel/pos/vp/vpflparams.h"
#include "zel/pos/vp/vpgps.h"
#include "zel/pos/vp/vpplutil.h"
#include "zel/pos/vp/vpspeedp.h"
#include "zel/pos/vp/vptemp.h"

namespace ZEL {

namespace {

// Headings in this file are thousandths of a degree, so a full circle is 360000.
constexpr double kFullCircle = 360000.0;
constexpr double kHalfCircle = 180000.0;

constexpr uint32_t kWindowSamples = 30;
constexpr int32_t kDisturbedRange = 9;
constexpr double kDisturbedProduct = 500.0;
constexpr int32_t kDisturbedKindRange = 1;
constexpr int32_t kDisturbedKindProduct = 2;
// Reloaded in each disturbed cycle and counted down in undisturbed ones (3, 2, 1, 0), so a
// temperature correction is taken no earlier than the fourth undisturbed cycle.
constexpr int32_t kHoldOff = 4;
constexpr int32_t kCorrectionTempDiff = 4;
constexpr double kCorrectionQuality = 350.0;
constexpr int32_t kCorrectionValueDiff = 5;
constexpr int32_t kCorrectionTempReset = 11;
constexpr int32_t kStateGpsCorrected = 6;
constexpr int32_t kStateReference = 7;
constexpr int32_t kStateSecond = 5;

constexpr uint32_t kGateCycles = 2;
constexpr double kGateHeadingChange = 10000.0;
constexpr size_t kCorrectionValues = 15;
constexpr uint32_t kCorrectionMinCycles = 4;
constexpr double kCorrectionMaxStdDev = 50.0;

constexpr double kStraightSpreadMax = 200.0;
constexpr double kStraightSpreadMin = 1.0;
constexpr int32_t kStraightSpeed = 450;
constexpr double kFigureBase = 5000.0;
constexpr double kFigureSpeed = 1200.0;
constexpr double kFigureSpeedCap = 2400.0;
constexpr int kVelocitySpeedField = 3;

constexpr double kTurnComplete = 30000.0;
constexpr double kRestartSpread = 3000.0;
constexpr double kMinTurn = 10000.0;
constexpr double kRatioLow = 0.95;
constexpr double kRatioHigh = 1.05;
constexpr double kE1Low = 8.43;
constexpr double kE1High = 16.7;
constexpr double kMaxGyroAngle = 340.0;
constexpr int32_t kMaxTurningCycles = 129;
constexpr double kMaxDuration = 0.1;
// Divided by the square of the turn's degrees, this weights small turns as less certain: a turn of
// 34 degrees gets the factor 100, one of 340 degrees the factor 1.
constexpr double kFigureScale = 340.0 * 340.0;
constexpr size_t kHistoryLimit = 50;
constexpr double kMinKFVariance = 100.0;

/// (-180000, 180000].
double foldSigned(double d)
{
    return d > kHalfCircle ? d - kFullCircle : d;
}

/// Signed change from a to b in (-180000, 180000].
double signedChange(double a, double b)
{
    // fmod keeps the sign of the difference, so both ends need a fold. From 350000 to 10000 the
    // difference is -340000, which becomes 20000.
    double d = std::fmod(b - a, kFullCircle);
    if (d > kHalfCircle) {
        d -= kFullCircle;
    } else if (d <= -kHalfCircle) {
        d += kFullCircle;
    }
    return d;
}

double foldedDistance(double a, double b)
{
    return std::fabs(signedChange(a, b));
}

// Mean of range times RMS over the cycles of a run; lower is better. An empty run answers 0
// instead of dividing by zero.
double meanQuality(const AV0Candidate& c)
{
    return c.i32Count > 0 ? c.dQualitySum / c.i32Count : 0.0;
}

// Sample standard deviation with divisor n - 1. Fewer than two values answer 0, which passes a
// "less than" limit, so the caller has to demand a minimum number of cycles itself.
double stdDev(const std::deque<double>& values)
{
    if (values.size() < 2) {
        return 0.0;
    }
    double dSum = 0.0;
    for (double d : values) {
        dSum += d;
    }
    const double dMean = dSum / static_cast<double>(values.size());
    double dSquares = 0.0;
    for (double d : values) {
        dSquares += (d - dMean) * (d - dMean);
    }
    return std::sqrt(dSquares / static_cast<double>(values.size() - 1));
}

bool inE1Range(double d)
{
    return d > kE1Low && d < kE1High;
}

void addSums(AVPhaseSums& sums, const AVPhaseSums& cycle)
{
    sums.dRawAV += cycle.dRawAV;
    sums.dOffsets += cycle.dOffsets;
    sums.dSamples += cycle.dSamples;
}

// The first test keeps a turn without valid heading change from dividing by zero; such a turn
// fails. A duration of 6 over 90 degrees gives 0.067 and passes, while 10 gives 0.11 and fails.
bool durationOk(const AVTurn& turn)
{
    const double dDegrees = turn.dChangeValid / 1000.0;
    return std::fabs(dDegrees) > VP_DBL_EPSILON && std::fabs(turn.dDuration / dDegrees) < kMaxDuration;
}

// The first temperature of the frame; 0 without one.
int32_t firstTemperature(VPTemperature* pTemperature)
{
    int32_t i32Value = 0;
    bool bFound = false;
    vpGyroWalkFrame(pTemperature, [&](const TemperatureMsg& msg) {
        if (!bFound) {
            // Only the low 16 bits hold the value, and they are signed: 0xFFFB reads as -5.
            i32Value = static_cast<int16_t>(msg.m_msg.ui32Temperature & 0xFFFFu);
            bFound = true;
        }
    });
    return i32Value;
}

// The first speed-pulse count of the frame; 0 without one.
int32_t firstPulses(VPSpeedPulse* pSpeedPulse)
{
    int32_t i32Value = 0;
    bool bFound = false;
    vpGyroWalkFrame(pSpeedPulse, [&](const SpeedPulseMsg& msg) {
        if (!bFound) {
            i32Value = msg.m_msg.i32Pulses;
            bFound = true;
        }
    });
    return i32Value;
}

// The RMS of the window's samples about a value.
double rmsAbout(const AVWindowStats& s, double w)
{
    const double n = s.ui32N;
    // Needs at least two samples because of the divisor. processAV0 ensures this by waiting for a
    // full window.
    return std::sqrt(std::fabs(s.dSquares - n * w * w) / (n - 1));
}

// The statistics of the sample window (its new samples counted once) and its disturbance; returns
// the window's range.
int32_t windowStats(std::vector<AVSample>& window, int32_t i32AV0, int32_t i32Second, AVWindowStats& s)
{
    for (AVSample& sample : window) {
        const double x = sample.i32Value;
        ++s.ui32N;
        s.dSum += x;
        s.dSquares += x * x;
        s.i32Min = std::min(s.i32Min, sample.i32Value);
        s.i32Max = std::max(s.i32Max, sample.i32Value);
        // Successive windows overlap, so the flag lets a sample enter the new-sample sums once
        // only. Samples gathered while the window was still filling are unflagged and count as new
        // in the first full window.
        if (sample.ui8Counted == 0) {
            ++s.ui32NewCount;
            s.dNewSum += x;
            sample.ui8Counted = 1;
        }
    }
    const double n = s.ui32N;
    s.dMean = s.dSum / n;
    double dDeviation = 0.0;
    for (const AVSample& sample : window) {
        dDeviation += (sample.i32Value - s.dMean) * (sample.i32Value - s.dMean);
    }
    s.dStdDev = std::sqrt(dDeviation / (n - 1));
    s.dRmsAV0 = rmsAbout(s, i32AV0);
    s.dRmsSecond = rmsAbout(s, i32Second);
    const int32_t i32Range = s.i32Max - s.i32Min;
    s.i32DisturbedKind = vpGyroDisturbance(i32Range, s.dRmsSecond);
    s.ui8Disturbed = s.i32DisturbedKind != 0 ? 1 : 0;
    return i32Range;
}

// Counts the cycles the filter's second AV0 keeps its value and keeps the run of best quality.
void trackAV0Candidate(AV0Candidate& candidate, AV0Candidate& best, int32_t v, int32_t i32Temperature,
                       int32_t i32Pulse, int32_t i32Range, double q)
{
    // A run lasts as long as the value stays the same. Any change restarts the count and the
    // quality sum, so the mean never mixes two values.
    if (candidate.ui8Valid != 0 && v == candidate.i32Value) {
        ++candidate.i32Count;
    } else {
        candidate.i32Value = v;
        candidate.i32Count = 1;
        candidate.dQualitySum = 0.0;
    }
    candidate.ui8Valid = 1;
    candidate.i32Temperature = i32Temperature;
    candidate.i32SpeedPulse = i32Pulse;
    candidate.i32Range = i32Range;
    candidate.dQualitySum += i32Range * q;
    // The best run stays unless the current one has a strictly lower mean. If range times RMS was
    // 24 and 36 in two cycles, the mean is 30, which replaces a best of 31 but not one of 30. When
    // the kept best has the same value, the cycle is added to it, so its mean keeps moving.
    if (best.ui8Valid != 0 && meanQuality(candidate) >= meanQuality(best)) {
        if (v == best.i32Value) {
            best.i32Temperature = i32Temperature;
            best.i32SpeedPulse = i32Pulse;
            best.i32Range = i32Range;
            ++best.i32Count;
            best.dQualitySum += i32Range * q;
        }
    } else {
        best = candidate;
    }
}

// The reference AV0 from the best run: handed over as the second AV0 while disturbed, else the
// filter's value with the temperature correction the best run suggests.
void chooseAV0Reference(const AV0Candidate& best, int32_t v, int32_t i32Temperature, bool bDisturbed,
                        int32_t i32HoldOff, int32_t& i32Reference, int32_t& i32TempCorrection, AV0Output& av0Second)
{
    // A second AV0 of 0 leaves the reference, the correction and the pending output as they were.
    if (v == 0) {
        return;
    }
    i32Reference = best.i32Value;
    if (bDisturbed && best.i32Value != v) {
        // Only marks the value as pending; processAV0 sends it later in the same cycle and clears
        // the mark.
        av0Second = {best.i32Value, kStateSecond, 1};
    }
    if (!bDisturbed && best.i32Value != v) {
        const int32_t i32TempDiff = std::abs(i32Temperature - best.i32Temperature);
        // The correction is taken only in a quiet phase, at nearly the temperature of the best
        // run, with a good mean and a small difference. With v = 100 and a best value of 103 it
        // becomes 3, and the reference 103.
        if (i32HoldOff == 0 && i32TempDiff <= kCorrectionTempDiff && meanQuality(best) < kCorrectionQuality &&
            std::abs(best.i32Value - v) < kCorrectionValueDiff) {
            i32TempCorrection = best.i32Value - v;
        }
        // Temperature differences from 5 to 10 neither renew nor clear the correction, so the last
        // one stays in use; from 11 on it is dropped.
        if (i32TempDiff >= kCorrectionTempReset) {
            i32TempCorrection = 0;
        }
        i32Reference = v + i32TempCorrection;
    }
}

// One cycle of a turn's state machine: the sums of the cycle and what the headings and the
// reference say.
struct TurnCycle {
    AVPhaseSums sums;
    double dOffset;          ///< the offset of the cycle: GPS correction and second AV0
    int32_t i32Reference;
    double dHeading;
    bool bHeadingValid;
    double dPrevHeading;
    bool bPrevHeadingValid;
    uint32_t ui32Time;
    bool bMoving;
    bool bDisturbed;
};

void accumulateChange(AVTurn& turn, const TurnCycle& c)
{
    const double dChange = signedChange(c.dPrevHeading, c.dHeading);
    turn.dChangeAll += dChange;
    // A missing heading arrives as 0. For the headings 90000, missing, 100000 the total gets
    // -90000 and +100000, hence the net 10000, while the valid sum gets nothing.
    // checkTurnDirection uses the difference of the two sums to notice such gaps.
    if (c.bHeadingValid && c.bPrevHeadingValid) {
        turn.dChangeValid += dChange;
    }
}

void penaliseCycle(AVTurn& turn, const TurnCycle& c)
{
    // A cycle whose offset equals the reference costs 1; one that is off by 3 costs 2 * (3 + 1) =
    // 8. The sum later widens the variance figure of the turn.
    turn.dPenalty += c.dOffset == c.i32Reference ? 1.0 : 2.0 * (std::fabs(c.dOffset - c.i32Reference) + 1.0);
    ++turn.i32TurningCycles;
}

// A cycle driven straight: starts a turn, moves its start or completes it.
void straightCycle(AVTurn& turn, const TurnCycle& c, const GyroGpsCycle& gps)
{
    switch (turn.i32State) {
    case AVTURN_IDLE:
        turn = AVTurn();
        // dStartHeading moves along with later straight cycles, while dFirstStartHeading keeps
        // this first heading for the third estimate in evaluateTurn.
        turn.dStartHeading = turn.dFirstStartHeading = c.dHeading;
        turn.startPhase = c.sums;
        if (gps.bFigure) {
            turn.dStartFigure = gps.dFigure;
        }
        turn.ui32StartTime = turn.ui32EndTime = turn.ui32LastTime = c.ui32Time;
        turn.i32State = AVTURN_START;
        break;
    case AVTURN_START:
        turn.dStartHeading = c.dHeading;
        addSums(turn.startPhase, c.sums);
        // Assigned, not added: the turn phase begins with the last straight cycle alone, while the
        // start phase collects them all.
        turn.turnPhase = c.sums;
        if (gps.bFigure) {
            turn.dStartFigure = gps.dFigure;
        }
        break;
    case AVTURN_TURNING:
        turn.dEndHeading = c.dHeading;
        accumulateChange(turn, c);
        // At 30 degrees or less from the start the straight stretch is taken as part of a turn
        // still going on, and the state stays as it is. The completing cycle itself is still
        // penalised and summed below.
        if (foldedDistance(turn.dStartHeading, turn.dEndHeading) > kTurnComplete) {
            turn.ui32EndTime = c.ui32Time;
            turn.i32State = AVTURN_COMPLETE;
        }
        penaliseCycle(turn, c);
        addSums(turn.turnPhase, c.sums);
        break;
    default:
        break;
    }
}

// A cycle in a turn: the turn begins, goes on, pauses while standing or resumes.
void turningCycle(AVTurn& turn, const TurnCycle& c)
{
    switch (turn.i32State) {
    case AVTURN_START:
        turn.dStartPhaseEndHeading = c.dHeading;
        accumulateChange(turn, c);
        addSums(turn.turnPhase, c.sums);
        turn.i32State = AVTURN_TURNING;
        break;
    case AVTURN_TURNING:
        penaliseCycle(turn, c);
        accumulateChange(turn, c);
        addSums(turn.turnPhase, c.sums);
        // The first standing cycle has already been summed; the following ones are left out until
        // the pause ends.
        if (!c.bMoving) {
            turn.i32State = AVTURN_PAUSE;
        }
        break;
    case AVTURN_PAUSE:
        accumulateChange(turn, c);
        // The heading change is followed throughout the pause, but samples count again only with
        // movement or a disturbed window.
        if (c.bMoving || c.bDisturbed) {
            addSums(turn.turnPhase, c.sums);
            turn.i32State = AVTURN_TURNING;
        }
        break;
    default:
        break;
    }
}

}  // namespace

int32_t vpGyroDisturbance(int32_t i32Range, double dRms)
{
    int32_t i32Kind = 0;
    if (i32Range >= kDisturbedRange) {
        i32Kind = kDisturbedKindRange;
    }
    // Tested last so that it overrides the range kind. Range 10 with RMS 3 gives kind 1, range 10
    // with RMS 60 gives kind 2, and so does range 5 with RMS 120, although its range alone is
    // unremarkable.
    if (i32Range * dRms > kDisturbedProduct) {
        i32Kind = kDisturbedKindProduct;
    }
    return i32Kind;
}

double vpGyroGpsVarianceFigure(int32_t i32Speed)
{
    // The speed must be positive, as the caller checks. Speed 600 gives 20000, 1200 gives 5000,
    // and anything from 2400 up gives 1250 because of the cap.
    const double dRatio = kFigureSpeed / std::min<double>(i32Speed, kFigureSpeedCap);
    return kFigureBase * dRatio * dRatio;
}

// Runs one cycle: it adds the frame's samples to the window, computes the statistics, runs both
// learners, picks the reference and hands the result to the filter. Until the window holds 30
// samples it returns the filter's present AV0 and changes neither learners nor outputs.
int32_t CGyroProcessor::processAV0()
{
    stats = AVWindowStats();
    const int32_t i32Temperature = firstTemperature(pTemperature);
    const int32_t i32Pulse = firstPulses(pSpeedPulse);
    vpGyroWalkFrame(pAngVel, [&](const AngVelMsg& msg) {
        ui32LastAVTime = msg.m_msg.ui32TimeStamp;
        window.push_back({static_cast<int32_t>(msg.m_msg.ui32Value), msg.m_msg.ui32TimeStamp, 0});
    });
    const int32_t i32AV0 = pFL != nullptr ? pFL->kf.av0.i32AV0 : 0;
    const int32_t v = pFL != nullptr ? pFL->kf.av0.i32Second : 0;
    i32SecondAV0 = v;
    if (window.size() < kWindowSamples) {
        return i32AV0;
    }
    // Keeps the newest 30 samples. Their counted flags stay with them into the next cycle.
    window.erase(window.begin(), window.end() - kWindowSamples);

    AVWindowStats& s = stats;
    const int32_t i32Range = windowStats(window, i32AV0, v, s);
    // Both learners divide by the scale factor, so they are skipped while it is zero.
    const bool bScale = std::fabs(vpFLParams().dAVScaleFactor) > VP_DBL_EPSILON;
    // Must run before processAVScale, because updateTurn builds its offset from the correction
    // learned here.
    const bool bGpsLearned = bScale && learnAV0FromGPS();
    if (bScale) {
        processAVScale();
    }

    // Saved before the field is overwritten with the RMS about the reference. The quality of a run
    // has to use the RMS about the second AV0, the same figure the disturbance was judged by.
    const double q = s.dRmsSecond;
    if (ui8HaveReference == 0) {
        i32Reference = v;
        ui8HaveReference = 1;
    }
    s.dRmsSecond = rmsAbout(s, i32Reference);
    i32HoldOff = s.ui8Disturbed != 0 ? kHoldOff : std::max(0, i32HoldOff - 1);
    trackAV0Candidate(candidate, best, v, i32Temperature, i32Pulse, i32Range, q);
    chooseAV0Reference(best, v, i32Temperature, s.ui8Disturbed != 0, i32HoldOff, i32Reference, i32TempCorrection,
                       av0Second);
    // A correction learned from GPS takes precedence over the reference from the best run, and the
    // state value tells the filter which one it got.
    av0Out = bGpsLearned ? AV0Output{v + gpsLearner.i32Correction, kStateGpsCorrected, 1}
                         : AV0Output{i32Reference, kStateReference, 1};
    if (ui8AV0OutputEnabled != 0) {
        vpFLSetAV0(pFL, av0Out.i32Value, av0Out.i32State);
    }
    // Sent whether or not the AV0 output is enabled, and only once for each time it is set.
    if (av0Second.ui8Pending != 0) {
        vpFLSetAV0Second(pFL, av0Second.i32Value, kStateSecond);
        av0Second.ui8Pending = 0;
    }
    // Read again after the calls above, so the caller sees the value the filter now holds.
    return pFL != nullptr ? pFL->kf.av0.i32AV0 : av0Out.i32Value;
}

// Compares the heading change of the fused position with the turn the gyro reports and converts a
// steady difference into an AV0 correction. Returns true while a learned correction may be used.
bool CGyroProcessor::learnAV0FromGPS()
{
    GpsAV0Learner& g = gpsLearner;
    const double dHeading = pFL != nullptr ? pFL->kf.drPosition.dHeading * VP_RAD_TO_HEADING : 0.0;
    const int32_t i32Fusion = pFL != nullptr ? pFL->kf.i32FusionKind : 0;
    const double dAVS = vpFLParams().dAVScaleFactor;
    const double dCount = stats.ui32NewCount;
    // A cycle without new samples has seen the gyro turn by nothing.
    const double r = dCount > 0.0 ? -1000.0 * (stats.dNewSum - i32SecondAV0 * dCount) / (dCount * dAVS) : 0.0;

    bool bOpen = stats.ui8Moving != 0;
    if (!bOpen) {
        // Two counted cycles without movement leave the gate open. The third closes it, drops the
        // learned correction and starts the count again.
        if (++g.ui32GateCount > kGateCycles) {
            g.i32Correction = 0;
            g.ui8Learned = 0;
            g.ui32GateCount = 0;
        } else {
            bOpen = true;
        }
    }
    // Previous minus current, so a rising heading is negative, matching the factor -1000 in the
    // gyro term. The difference is not folded: a step from 359000 to 1000 counts as 358000 and
    // restarts the sums below.
    const double dChange = g.dPrevHeading - dHeading;
    if (bOpen && g.ui8HavePrev != 0 && g.i32PrevFusionKind != 0 && i32Fusion != 0 &&
        std::fabs(dChange) < kGateHeadingChange) {
        g.dHeadingSum += dChange;
        g.dGyroSum += r;
        ++g.ui32Cycles;
    } else {
        g.dHeadingSum = g.dGyroSum = 0.0;
        g.ui32Cycles = 0;
        g.values.clear();
    }
    if (g.ui32Cycles > 0) {
        // This is the mean since the last restart, not the value of one cycle. The list holds its
        // recent history, and a small spread there shows that the mean has settled.
        const double dMean = (g.dHeadingSum - g.dGyroSum) / g.ui32Cycles;
        g.values.push_back(dMean);
        if (g.values.size() > kCorrectionValues) {
            g.values.pop_front();
        }
        if (g.ui32Cycles > kCorrectionMinCycles && stdDev(g.values) < kCorrectionMaxStdDev) {
            // Converts back to gyro units and truncates twice towards zero: a mean of 500 with a
            // scale factor of 12 gives 6000 and then 6. At least five cycles are needed. The sums
            // restart, but the correction stays in force until it is replaced or the gate closes.
            g.i32Correction = static_cast<int32_t>(dMean * dAVS) / 1000;
            g.ui8Learned = 1;
            g.dHeadingSum = g.dGyroSum = 0.0;
            g.ui32Cycles = 0;
            g.values.clear();
        }
    }
    // Updated even in rejected cycles, so that the next difference spans a single cycle.
    g.dPrevHeading = dHeading;
    g.ui8HavePrev = 1;
    g.i32PrevFusionKind = i32Fusion;
    return bOpen && g.ui8Learned != 0;
}

// Gets the GPS heading, decides whether the vehicle drives straight, and feeds that to three turn
// detectors. Without a usable fix the heading is 0 and marked invalid.
void CGyroProcessor::processAVScale()
{
    double gh = 0.0;
    bool bValid = false;
    if (pFL != nullptr) {
        FLPositionInfo position{};
        int32_t i32Time = 0;
        int32_t i32Heading = 0;
        double dVariance = -1.0;
        // Only the heading of a fix counts: without one the getters answer heading 0 at 0,0 with
        // an unknown variance.
        if (vpFLGetGPSPositionCB(pFL, &position, &i32Time) >= 0 && vpplIsPositionValid(&position, 0) != 0 &&
            FLGetGPSHeadingCB(pFL, &i32Heading, &dVariance) >= 0 && dVariance != VP_UNKNOWN_VARIANCE) {
            gh = i32Heading;
            bValid = true;
        }
    }
    std::copy(adLastHeadings + 1, adLastHeadings + 3, adLastHeadings);
    // Folding and then taking absolute values keeps headings on both sides of north close
    // together: 350000 and 10000 both count as 10000.
    adLastHeadings[2] = foldSigned(gh);
    ui32Headings = std::min<uint32_t>(ui32Headings + 1, 3);
    double s2 = 0.0;
    if (ui32Headings == 3) {
        double dAbs = 0.0;
        double dSquares = 0.0;
        for (double d : adLastHeadings) {
            dAbs += std::fabs(d);
            dSquares += d * d;
        }
        const double m = dAbs / 3.0;
        // Sample variance of the three absolute headings. For 90000, 90100 and 90200 the mean is
        // 90100 and the result 10000.
        s2 = std::fabs(dSquares - 3.0 * m * m) / 2.0;
    }
    const int32_t i32Speed = pFL != nullptr ? pFL->kf.i32Speed : 0;
    // Straight means a variance between 1000 and 2000000, both exclusive. Three identical headings
    // give 0 and do not qualify, nor does a history of fewer than three. The example above
    // qualifies if the speed exceeds 450 and both headings are valid.
    const bool bStraight = bPrevGpsHeadingValid && bValid && s2 / 10000.0 < kStraightSpreadMax &&
                           s2 / 1000.0 > kStraightSpreadMin && std::abs(i32Speed) > kStraightSpeed;

    GyroGpsCycle gps;
    const GPSVelocityMsg_t* pVelocity = nullptr;
    vpGyroWalkFrame(pGPS, [&](const GPSMsg_t& record) {
        if (record.ui8Tag == VP_GPS_TAG_VELOCITY) {
            pVelocity = &record.u.velocity;
        }
    });
    // A speed of zero would divide by zero in the figure. Without a positive speed evaluateTurn
    // yields no estimate for a turn completed in this cycle.
    if (pVelocity != nullptr && pVelocity->ai32Velocity[kVelocitySpeedField] > 0) {
        gps.bFigure = true;
        gps.dFigure = vpGyroGpsVarianceFigure(pVelocity->ai32Velocity[kVelocitySpeedField]);
    }

    const bool bADone = updateTurn(turnA, bStraight, gps, gh, bValid) == AVTURN_COMPLETE;
    if (bADone) {
        finishTurn(turnA, true, gps);
    }
    if (updateTurn(turnB, bStraight, gps, gh, bValid) == AVTURN_COMPLETE) {
        // If both detectors complete in the same cycle, only the first one's turn reaches the
        // filters and the history, so it is not learned twice.
        finishTurn(turnB, !bADone, gps);
        turnC = AVTurn();
    }
    // The second detector is turning, yet the vehicle drives straight within 3 degrees of where
    // that turn began. The first detector is restarted here, and the update call takes it from
    // idle to its start state at once.
    if (bStraight && turnB.i32State == AVTURN_TURNING && foldedDistance(turnB.dStartHeading, gh) < kRestartSpread) {
        turnA = AVTurn();
        updateTurn(turnA, true, gps, gh, bValid);
    }
    if (updateTurn(turnC, bStraight, gps, gh, bValid) == AVTURN_COMPLETE) {
        finishTurn(turnC, true, gps);
    }
    // Stored after all the updates, because updateTurn reads these members as the heading of the
    // previous cycle.
    dPrevGpsHeading = gh;
    bPrevGpsHeadingValid = bValid;
}

int32_t CGyroProcessor::updateTurn(AVTurn& turn, bool bStraight, const GyroGpsCycle& gps, double dHeading,
                                   bool bHeadingValid)
{
    // Offset of one sample. Multiplied by the number of new samples it can be subtracted from
    // their raw sum: 10 samples at an offset of 100 give 1000.
    const double b = gpsLearner.i32Correction + i32SecondAV0;
    const TurnCycle cycle{{stats.dNewSum, b * stats.ui32NewCount, static_cast<double>(stats.ui32NewCount)},
                          b,
                          i32Reference,
                          dHeading,
                          bHeadingValid,
                          dPrevGpsHeading,
                          bPrevGpsHeadingValid,
                          ui32LastAVTime,
                          stats.ui8Moving != 0,
                          stats.ui8Disturbed != 0};
    if (bStraight) {
        straightCycle(turn, cycle, gps);
    } else {
        turningCycle(turn, cycle);
    }
    turn.ui32LastTime = ui32LastAVTime;
    if (turn.i32State != AVTURN_COMPLETE) {
        return turn.i32State;
    }
    const double dAVS = vpFLParams().dAVScaleFactor;
    // With 720 samples and a scale factor of 12 this gives 6, the figure durationOk then relates
    // to the degrees turned.
    turn.dDuration = std::fabs(dAVS) > VP_DBL_EPSILON ? turn.turnPhase.dSamples / 10.0 / dAVS : 0.0;
    return AVTURN_COMPLETE;
}

// Decides which way round the turn went, from the GPS changes and from the sign of the gyro sum,
// and returns the angle covered that way. It may replace dChangeValid, so it must run before that
// value is used.
double CGyroProcessor::checkTurnDirection(AVTurn& turn, bool* pbConflict) const
{
    const bool bGyroNegative = turn.turnPhase.dRawAV - turn.turnPhase.dOffsets < 0.0;
    const int32_t i32GyroDir = bGyroNegative ? 0 : 1;
    const double a = turn.dStartHeading;
    const double e = turn.dEndHeading;
    // Angles from start to end counted downwards and upwards. From 10000 to 280000, dNeg is 80000
    // + 10000 = 90000, and dPos is 630000, reduced to 270000.
    double dNeg = std::fabs(e - kFullCircle) + std::fabs(a);
    double dPos = std::fabs(a - kFullCircle) + std::fabs(e);
    dNeg = dNeg > kFullCircle ? dNeg - kFullCircle : dNeg;
    dPos = dPos > kFullCircle ? dPos - kFullCircle : dPos;
    const double ret = bGyroNegative ? dNeg : dPos;
    double& V = turn.dChangeValid;
    const double T = turn.dChangeAll;
    const double res = V < 0.0 ? dNeg : dPos;
    turn.i32GyroDirection = i32GyroDir;
    turn.i32GpsDirection = V >= 0.0 ? 1 : 0;
    bool bConflict = false;
    // Equal sums mean that no change was lost to a missing heading, so the two directions can be
    // compared directly.
    if (std::fabs(V - T) <= 0.0) {
        bConflict = turn.i32GpsDirection != i32GyroDir;
    } else {
        // With gaps, the total change replaces the valid one if its size matches one of the two
        // ways round. If that flips the sign, the gyro's direction is adopted and the conflict is
        // settled.
        if (std::fabs(std::fabs(T) - res) <= VP_DBL_EPSILON || std::fabs(std::fabs(T) - ret) <= VP_DBL_EPSILON) {
            const bool bOpposite = (V < 0.0) != (T < 0.0);
            V = T;
            if (bOpposite) {
                turn.i32GpsDirection = i32GyroDir;
                *pbConflict = false;
                return ret;
            }
        }
        bConflict = turn.i32GpsDirection != i32GyroDir;
    }
    if (std::fabs(res - ret) > VP_DBL_EPSILON) {
        bConflict = true;
    } else if (!bConflict) {
        *pbConflict = false;
        return res;
    }
    // Near a half turn both ways are almost equally long, for example 185000 and 175000, so GPS
    // cannot tell them apart well and the gyro's direction decides. Otherwise the conflict stands.
    if (std::fabs(res) > VP_DBL_EPSILON && std::fabs(ret) > VP_DBL_EPSILON && std::fabs(ret / res) > 0.9 &&
        std::fabs(ret / res) < 1.1) {
        V = (std::fabs(V / ret) > 0.9 && std::fabs(V / ret) < 1.1) ? ret : -V;
        turn.i32GpsDirection = i32GyroDir;
        *pbConflict = false;
        return ret;
    }
    *pbConflict = true;
    return res;
}

AVTurnResult CGyroProcessor::evaluateTurn(AVTurn& turn, const GyroGpsCycle& gps)
{
    AVTurnResult result;
    const double c = vpFLParams().dAVScaleFactor;
    bool bConflict = false;
    const double h = checkTurnDirection(turn, &bConflict);
    const double dAbsV = std::fabs(turn.dChangeValid);
    turn.ui8Conflict = bConflict ? 1 : 0;
    turn.dCircles = dAbsV / kFullCircle;
    // Whole circles are removed first, since h covers less than a full turn more than once. The
    // ratio must lie within 5 percent of 1 for the turn to be consistent.
    turn.dRatio = std::fabs(h) > VP_DBL_EPSILON ? std::fmod(dAbsV, kFullCircle) / h : 0.0;
    turn.ui8Consistent = (turn.dRatio >= kRatioLow && turn.dRatio <= kRatioHigh && !bConflict) ? 1 : 0;
    const double m = dAbsV / 1000.0;
    // Guards the divisions below. A turn that stops here keeps ui8Valid as it was and does not
    // enter the history mean.
    if (!(h > kMinTurn) || !gps.bFigure || std::fabs(c) <= VP_DBL_EPSILON || m <= VP_DBL_EPSILON ||
        turn.turnPhase.dSamples <= 0.0) {
        return result;
    }
    const double u = std::fabs(turn.turnPhase.dRawAV - turn.turnPhase.dOffsets);
    turn.dGyroAngle = u / c / 10.0;
    // Estimate of the scale factor from the turn phase. A net gyro sum of 10800 over 90 degrees
    // gives 12; with a factor of 12 in use, dGyroAngle is 90.
    turn.dE1 = u / m / 10.0;
    // The start phase is included, with its offset extrapolated from the turn phase: 20 start
    // samples beside 100 turn samples with an offset sum of 10000 add another 2000.
    const double F = std::fabs(turn.startPhase.dRawAV + turn.turnPhase.dRawAV -
                               (turn.startPhase.dSamples * turn.turnPhase.dOffsets / turn.turnPhase.dSamples +
                                turn.turnPhase.dOffsets));
    turn.dE2 = F / m / 10.0;
    const double d = foldedDistance(turn.dFirstStartHeading, turn.dEndHeading);
    turn.dE3 = d > VP_DBL_EPSILON ? F / (d / 1000.0) / 10.0 : 0.0;
    turn.dMean = (turn.dE1 + turn.dE2 + turn.dE3) / 3.0;
    const double p = turn.dPenalty / 2.0 / c;
    // Grows with the penalties relative to the angle and with the speed figures at both ends of
    // the turn, and falls with the square of the angle.
    turn.dVarianceFigure =
        (1.0 + 100.0 * (p / m) * (p / m)) * (gps.dFigure + turn.dStartFigure) * kFigureScale / (m * m) / 1000.0;
    turn.ui8Valid = (turn.ui8Consistent != 0 && turn.dGyroAngle < kMaxGyroAngle &&
                     turn.i32TurningCycles <= kMaxTurningCycles && inE1Range(turn.dE1) && durationOk(turn))
                        ? 1
                        : 0;
    // Added only for the time of the averaging, so that the mean includes this turn. It is removed
    // again below, and finishTurn stores it for good if the turn is applied.
    history.push_back(turn);
    while (history.size() > kHistoryLimit) {
        history.erase(history.begin());
    }
    double dMeanSum = 0.0;
    double dVarianceSum = 0.0;
    uint32_t ui32Valid = 0;
    for (const AVTurn& entry : history) {
        if (entry.ui8Valid != 0) {
            dMeanSum += entry.dE1;
            dVarianceSum += entry.dVarianceFigure;
            ++ui32Valid;
        }
    }
    history.pop_back();
    if (ui32Valid == 0) {
        return result;
    }
    const double dMean = dMeanSum / ui32Valid;
    const double dVariance = ui32Valid >= 2 ? dVarianceSum / ui32Valid : dVarianceSum;
    // A good history alone is not enough: the current turn must be valid too.
    if (turn.ui8Valid != 0 && inE1Range(dMean)) {
        result = {dMean, dVariance, true};
    }
    return result;
}

// Evaluates a completed turn and, if it is to be applied, updates the filters and hands the new
// scale to the fusion layer. The turn returns to idle in either case and waits for the next
// straight cycle.
void CGyroProcessor::finishTurn(AVTurn& turn, bool bApply, const GyroGpsCycle& gps)
{
    const AVTurnResult result = evaluateTurn(turn, gps);
    if (bApply) {
        if (result.bValid) {
            historyFilter.update(result.dMean, result.dVariance);
            if (turn.ui8Consistent != 0 && turn.ui8Valid != 0 && turn.dGyroAngle < kMaxGyroAngle &&
                turn.i32TurningCycles <= kMaxTurningCycles && durationOk(turn)) {
                // This filter gets the single turn's estimate, whereas historyFilter gets the
                // mean. The floor keeps one turn from weighing too much: a figure of 40 enters as
                // 100.
                kfAVFilter.update(turn.dE1, std::max(turn.dVarianceFigure, kMinKFVariance));
                const double dScale = kfAVFilter.getValue();
                const double dVariance = kfAVFilter.getVariance();
                vpFLSetAVScale(pFL, &dScale, &dVariance);
                if (inE1Range(turn.dE1)) {
                    inRangeFilter.update(turn.dE1, turn.dVarianceFigure);
                }
            }
        }
        // Invalid turns are stored as well. They take up places among the 50 but are skipped when
        // the mean is formed.
        history.push_back(turn);
    }
    turn.i32State = AVTURN_IDLE;
}

}  // namespace ZEL
