// DWSSensorProcessor: wheel samples, the wheel pair, the reverse memory and the heading change.
#include "zel/pos/vp/vpdwsproc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <utility>

#include "zel/pos/vp/drposition.h"
#include "zel/pos/vp/geometry/vpgeometry.h"
#include "zel/pos/vp/vpdiffspeedp.h"
#include "zel/pos/vp/vprev.h"

namespace {

// Turns the pulses of two wheels into distance, speed and heading change while it keeps learning
// the DPP of both. processMessage books samples per wheel in an active and a shadow record, and
// processWheelPair acts once both active records hold a new sample of the same time.
// fillWheelInput puts finished spans into pairRing, from which compute teaches the active and the
// shadow learner, and decideShadow may promote the shadow. beginCycle and endCycle must enclose
// the pairs of a cycle, because the acceptance of a window depends on the pairs per cycle.
constexpr uint32_t kDwsResyncGap = 5000;         ///< ms
constexpr int32_t kMaxPulses = 1000;          ///< per sample, either sign
constexpr double kMaxTurnRate = 90.0;         ///< degrees per second
constexpr uint32_t kMaxFilterStep = 9999;     ///< ms
constexpr double kWheelTrack = 150.0;         ///< cm
constexpr double kProcessNoise = 4e-7;
constexpr double kMaxProcessNoise = 1.2e-6;
constexpr double kCorrectionThreshold = 7.0;
constexpr double kStdPerCm = 8.8e-6;
constexpr double kMaxHeadingStd = 1.047;      ///< rad
constexpr double kRoundUpFraction = 0.35;
constexpr char kReverseTrace[] = "Rev: TS:%u LPC:%d, LPC:%d\n";

}  // namespace

DWSSensorProcessor::DWSSensorProcessor(uint32_t ui32Left, uint32_t ui32Right)
    : ui32LeftWheel(ui32Left), ui32RightWheel(ui32Right)
{
    // Every record passes vpFilterStateInit before reset runs vpSpeedFilterInit on it;
    // restartShadow keeps the same order.
    for (VPSpeedFilterState_t& record : aRecords) {
        vpFilterStateInit(&record);
    }
    DWSSensorProcessor::reset();
}

void DWSSensorProcessor::reset()
{
    BaseDistanceSensorProcessor::reset();
    ui32HeadingTime = 0;
    dHeadingChange = 0.0;
    dHeadingChangeStd = -1.0;
    for (VPSpeedFilterState_t& record : aRecords) {
        vpSpeedFilterInit(&record);
    }
    std::fill(std::begin(aui8Gap), std::end(aui8Gap), uint8_t{0});
    cycles = VPCycleCounter_t{};
    i32PairCount = 0;
    std::fill(std::begin(adRates), std::end(adRates), 0.0);
    ui32RateIndex = 0;
    ui8ReverseSeen = 0;
    // Cleared here by hand because clearReverseMemory leaves this sum alone.
    i32ReverseOnSum = 0;
    clearReverseMemory();
    dCycleHeadingSum = 0.0;
    dSpanHeadingSum = 0.0;
    dFilterDistance = 0.0;
    dFilterLevel = 0.0;
    dFilterLevelVariance = 0.0;
    dFilterRate = 0.0;
    dFilterRateVariance = 0.0;
    dWheelTrack = kWheelTrack;
    dProcessNoise = kProcessNoise;
    headingFilter.setProcessNoise(1.0, 0.0, 0.0, 7e-7);
    headingFilter.setCovariance(2.0, 0.0, 0.0, 1e-5);
    dCalFactor = 4.0;
    ui8CalEnabled = 1;
    pairRing.clear();
    vpDWSCalInit(&periods);
    activeLearner = DWSLearner{};
    restartShadow();
}

// Throws away the shadow records, their learner and the collected results together, so that the
// next decision rests on evidence gathered from one common start. It runs on reset and after every
// completed shadow decision.
void DWSSensorProcessor::restartShadow()
{
    for (DWSRecord_t eRecord : {DWS_SHADOW_LEFT, DWS_SHADOW_RIGHT}) {
        vpFilterStateInit(&aRecords[eRecord]);
        vpSpeedFilterInit(&aRecords[eRecord]);
    }
    shadowLearner = DWSLearner{};
    results.clear();
}

// Copies the filtered DPP of a learner into its two records. The variance is predicted from the
// record after its DPP and learn step have changed, so the order of the three statements matters.
void DWSSensorProcessor::takeLearnedDpp(const DWSLearner& learner, DWSRecord_t eLeft, DWSRecord_t eRight)
{
    const std::pair<DWSRecord_t, const ScalarFilter*> sides[] = {{eLeft, &learner.left}, {eRight, &learner.right}};
    for (const auto& side : sides) {
        VPSpeedFilterState_t& record = aRecords[side.first];
        record.dDpp = side.second->getValue();
        vpSpeedFilterAdvanceLearnStep(&record, vpSpeedLearnWindows());
        record.dDppVariance = vpSpeedFilterPredictVariance(&record, record.dDpp);
    }
}

void DWSSensorProcessor::compute()
{
    if (pairRing.windowCount() == 0 || !DWSCal(pairRing, getMeanSamplesPerCycle())) {
        return;
    }
    // The unfiltered result of the active learner is discarded; the ring of results takes those of
    // the shadow.
    DWSCalResult scratch;
    // The active learner uses a penalty threshold of 16 percent, so a sudden jump enters with a
    // greatly raised variance. The shadow call below passes 0, which turns the penalty off and
    // lets the shadow follow a lasting change.
    const bool bActive = vpDWSComputeDPP(pairRing, dWheelTrack, aRecords[DWS_ACTIVE_LEFT], aRecords[DWS_ACTIVE_RIGHT],
                                         activeLearner, scratch, 16.0);
    if (bActive) {
        // These copies preserve the calibrated values: updateWheelData learns into the active
        // records and then writes the copies back over them.
        aRecords[DWS_HEADING_LEFT].dDpp = activeLearner.left.getValue();
        aRecords[DWS_HEADING_RIGHT].dDpp = activeLearner.right.getValue();
        takeLearnedDpp(activeLearner, DWS_ACTIVE_LEFT, DWS_ACTIVE_RIGHT);
    }
    DWSCalResult result;
    const bool bShadow = vpDWSComputeDPP(pairRing, dWheelTrack, aRecords[DWS_SHADOW_LEFT], aRecords[DWS_SHADOW_RIGHT],
                                         shadowLearner, result, 0.0);
    if (bShadow) {
        takeLearnedDpp(shadowLearner, DWS_SHADOW_LEFT, DWS_SHADOW_RIGHT);
        results.append(result);
    }
    // The comparison needs fresh values on both sides, so a window that served just one learner
    // decides nothing.
    if (bActive && bShadow) {
        decideShadow();
    }
}

void DWSSensorProcessor::update()
{
    // compute works on pairRing, which keeps its entries afterwards; calEntries is what gets
    // emptied.
    compute();
    calEntries.clear();
}

void DWSSensorProcessor::setWheelRecords(const VPSpeedFilterState_t& left, const VPSpeedFilterState_t& right)
{
    // Replaces the active records whole, with their counters and times, and leaves the shadow,
    // spare and heading records as they are.
    aRecords[DWS_ACTIVE_LEFT] = left;
    aRecords[DWS_ACTIVE_RIGHT] = right;
}

bool DWSSensorProcessor::updateWheelData(double dDistance, double dHeadingChange, int32_t i32LeftCount,
                                         int32_t i32RightCount)
{
    constexpr int16_t kSpareLearnSteps = 4;
    // Nothing is learned without a heading change, while reversing, or when a wheel has no pulses
    // since the last learning.
    if (dHeadingChange == static_cast<double>(VP_GPS_INVALID_VALUE) || isReversing() ||
        aRecords[DWS_ACTIVE_LEFT].i32PulsesSinceLearn == 0 || aRecords[DWS_ACTIVE_RIGHT].i32PulsesSinceLearn == 0) {
        return false;
    }
    // The outer wheel runs further: a track of 150 cm and 0.1 rad add 7.5 cm on the left and take
    // 7.5 cm off the right.
    const double dHalfTurn = dWheelTrack * dHeadingChange / 2.0;
    const struct {
        double dReference;
        int32_t i32Count;
        DWSRecord_t aeRecords[3];
    } sides[] = {
        {dDistance + dHalfTurn, i32LeftCount, {DWS_SHADOW_LEFT, DWS_ACTIVE_LEFT, DWS_SPARE_LEFT}},
        {dDistance - dHalfTurn, i32RightCount, {DWS_SHADOW_RIGHT, DWS_ACTIVE_RIGHT, DWS_SPARE_RIGHT}},
    };
    bool bAccepted = true;
    for (const auto& side : sides) {
        // The verdict affects the return value alone; the three records of each side are taught
        // below even when it is false. After a refusal on the left, the right side is no longer
        // asked.
        bAccepted = bAccepted && vpSpeedFilterAccepts(side.dReference, side.i32Count);
        for (DWSRecord_t eRecord : side.aeRecords) {
            learnDistancePerPulse(aRecords[eRecord], side.dReference, side.i32Count);
        }
    }
    // The spare records learn but never see a pulse message: the active ones take their learned
    // state and keep counting their pulses (a whole copy would drop the next pair's distance).
    if (aRecords[DWS_SPARE_LEFT].i16LearnCount > kSpareLearnSteps) {
        vpSpeedFilterTakeLearned(&aRecords[DWS_ACTIVE_LEFT], &aRecords[DWS_SPARE_LEFT]);
        vpSpeedFilterTakeLearned(&aRecords[DWS_ACTIVE_RIGHT], &aRecords[DWS_SPARE_RIGHT]);
    }
    // The heading copies hold the active values of the last calibration; before the first one
    // they are 0 and the active records keep what they learned.
    for (const auto& side : {std::make_pair(DWS_ACTIVE_LEFT, DWS_HEADING_LEFT),
                             std::make_pair(DWS_ACTIVE_RIGHT, DWS_HEADING_RIGHT)}) {
        if (aRecords[side.second].dDpp > 0.0) {
            aRecords[side.first].dDpp = aRecords[side.second].dDpp;
        }
    }
    return bAccepted;
}

void DWSSensorProcessor::decideShadow()
{
    constexpr double kDrift = 10.0;        // percent
    constexpr double kStable = 1.5;        // percent
    constexpr int16_t kMinLearnSteps = 50;
    // An active DPP of 0 counts as no deviation, which also avoids the division. Active 2.0 and
    // shadow 2.3 differ by 15 percent and exceed the drift limit of 10.
    const auto deviates = [](double dShadow, double dActive, double dLimit) {
        return dActive != 0.0 && std::fabs(dShadow - dActive) * 100.0 / dActive > dLimit;
    };
    const VPSpeedFilterState_t& shadowLeft = aRecords[DWS_SHADOW_LEFT];
    const VPSpeedFilterState_t& shadowRight = aRecords[DWS_SHADOW_RIGHT];
    const bool bDrift = deviates(shadowLeft.dDpp, aRecords[DWS_ACTIVE_LEFT].dDpp, kDrift) ||
                        deviates(shadowRight.dDpp, aRecords[DWS_ACTIVE_RIGHT].dDpp, kDrift);
    // A decision takes drift on at least one wheel, more than 50 learn steps on both and a full
    // window of 50 results. Until then the shadow is not restarted and goes on collecting.
    if (!bDrift || shadowLeft.i16LearnCount <= kMinLearnSteps || shadowRight.i16LearnCount <= kMinLearnSteps ||
        results.ui32Count <= DWS_RESULT_WINDOW - 1) {
        return;
    }
    const double h = results.median(true);
    const double r = results.median(false);
    const auto within = [](double dShadow, double dMedian) {
        return dMedian == 0.0 || std::fabs(dShadow - dMedian) * 100.0 / dMedian < kStable;
    };
    // Both shadow values must lie within 1.5 percent of the median of their own results, so a
    // shadow that is still moving is not promoted.
    const bool bStable = within(shadowLeft.dDpp, h) && within(shadowRight.dDpp, r);
    if (bStable) {
        for (const auto& pair : {std::make_pair(DWS_SHADOW_LEFT, DWS_ACTIVE_LEFT),
                                 std::make_pair(DWS_SHADOW_RIGHT, DWS_ACTIVE_RIGHT)}) {
            VPSpeedFilterState_t& shadow = aRecords[pair.first];
            // A variance of -1.0 makes processWheelPair return before it books a distance, so the
            // shadow borrows the active variance before it takes over.
            if (shadow.dDppVariance == -1.0) {
                shadow.dDppVariance = aRecords[pair.second].dDppVariance;
            }
            aRecords[pair.second] = shadow;
        }
        // The learner moves along with the records; otherwise the next calibration would pull the
        // DPP back towards the old filter values.
        activeLearner = shadowLearner;
    }
    // Reached whether or not the shadow was promoted, so an unstable shadow starts again from
    // nothing.
    restartShadow();
}

void DWSSensorProcessor::fillWheelInput(const DWSCalEntry& entryTemplate)
{
    // Takes the pulse and message counts of the active records as they stand, so it must run
    // before clearCycleData zeroes them.
    vpDWSAppendPairEntry(entryTemplate, aRecords[DWS_ACTIVE_LEFT], aRecords[DWS_ACTIVE_RIGHT],
                         getMeanSamplesPerCycle(), pairRing);
}

// Drops both flags behind isReversing, which then answers false until a message sets one again.
// ui8ReverseSeen and the reverse memory survive.
void DWSSensorProcessor::clear()
{
    dTotalDistance = 0.0;
    i32DistanceCount = 0;
    ui8WheelBackwards = 0;
    ui8ReverseGear = 0;
}

int DWSSensorProcessor::beginCycle()
{
    dCycleDistance = 0.0;
    dHeadingChange = 0.0;
    for (VPSpeedFilterState_t& record : aRecords) {
        // Only the sum of the cycle restarts here; i32PulsesSinceLearn spans several cycles and is
        // left to clearCycleData.
        record.i32PulseSum = 0;
    }
    dCycleHeadingSum = 0.0;
    // The open period is closed by the first accepted pair of this cycle, not here.
    periods.ui8CycleStarted = 1;
    cycles.begin();
    return 1;
}

int DWSSensorProcessor::endCycle()
{
    // The next cycle is measured from the last booked distance, not from the moment of this call.
    ui32CycleStartTime = ui32LastDistanceTime;
    cycles.end();
    return 1;
}

float DWSSensorProcessor::getMeanSamplesPerCycle() const
{
    // A mean of 0 makes DWSCal refuse the window, so no calibration happens before a cycle has
    // been counted.
    if (cycles.ui16Cycles == 0) {
        return 0.0f;
    }
    const float q = static_cast<float>(i32PairCount) / static_cast<float>(cycles.ui16Cycles);
    const float whole = std::floor(q);
    // Rounds up above a fraction of 0.35 but does not round down: 37 pairs in 10 cycles give 4,
    // while 33 in 10 stay 3.3.
    return q - whole > static_cast<float>(kRoundUpFraction) ? whole + 1.0f : q;
}

// Starts a new learning span: it zeroes the pulse and message counts of all records and the
// heading sum of the span, which beginCycle leaves running. Through clear it also drops the
// reversing flags.
void DWSSensorProcessor::clearCycleData()
{
    clear();
    for (VPSpeedFilterState_t& record : aRecords) {
        record.i32PulsesSinceLearn = 0;
        record.i32MsgCount = 0;
    }
    dCycleHeadingSum = 0.0;
    dSpanHeadingSum = 0.0;
}

bool DWSSensorProcessor::hasWheelData() const
{
    return aRecords[DWS_ACTIVE_LEFT].dDpp != 0.0 && aRecords[DWS_ACTIVE_RIGHT].dDpp != 0.0;
}

int DWSSensorProcessor::processMessage(const ISensorMessage& msg)
{
    if (const auto* pPulses = dynamic_cast<const DiffSpeedPulseMsg*>(&msg)) {
        const uint32_t ui32Wheel = pPulses->m_msg.ui32WheelIndex;
        // Samples of other wheels are reported as not handled. A sample of an own wheel answers 1
        // even if updateWheelRecord drops it.
        if (ui32Wheel != ui32LeftWheel && ui32Wheel != ui32RightWheel) {
            return 0;
        }
        const bool bLeft = ui32Wheel == ui32LeftWheel;
        updateWheelRecord(pPulses->m_msg, bLeft ? DWS_ACTIVE_LEFT : DWS_ACTIVE_RIGHT);
        // The shadow gets the same sample and keeps its own times, counts and gap flag, so it can
        // replace the active record as a whole.
        updateWheelRecord(pPulses->m_msg, bLeft ? DWS_SHADOW_LEFT : DWS_SHADOW_RIGHT);
        return 1;
    }
    if (const auto* pReverse = dynamic_cast<const ReverseMsg*>(&msg)) {
        // A message with a nonzero status counts as handled but leaves the gear and the reverse
        // memory unchanged.
        if (pReverse->m_msg.ui32Status != 0) {
            return 1;
        }
        const bool bReverse = pReverse->m_msg.ui8Reverse != 0;
        ui8ReverseGear = bReverse ? 1 : 0;
        // Acts only if the previous valid message reported reverse. For reverse, reverse, forward
        // with pulse sums 12, 9 and 4, the first stores nothing, the second sets the on sum to 9,
        // and the third sets the off sum to 4 and arms the memory.
        if (ui8ReverseSeen != 0) {
            const int32_t i32Sum = std::abs(aRecords[DWS_ACTIVE_LEFT].i32LastPulses) +
                                   std::abs(aRecords[DWS_ACTIVE_RIGHT].i32LastPulses);
            if (bReverse) {
                i32ReverseOnSum = i32Sum;
            } else {
                i32ReverseOffSum = i32Sum;
                ui8ReverseSticky = 1;
            }
        }
        ui8ReverseSeen = bReverse ? 1 : 0;
        return 1;
    }
    return 0;
}

void DWSSensorProcessor::updateWheelRecord(const DiffSpeedPulseMsg_t& msg, DWSRecord_t eRecord)
{
    VPSpeedFilterState_t& record = aRecords[eRecord];
    uint8_t& ui8Gap = aui8Gap[eRecord];
    const uint32_t t = msg.ui32TimeStamp;
    // The unsigned difference also catches times that run backwards: 900 after 1000 gives a huge
    // value and counts as a gap.
    if (record.ui32NewestTime != 0 && t - record.ui32NewestTime > kDwsResyncGap) {
        record.ui32NewestTime = t;
        // The pulses of this message span an unknown time and are dropped. The next good message
        // merely clears the flag, so counting resumes with the one after it.
        ui8Gap = 1;
        return;
    }
    if (msg.ui32StatusCode != 0 || (msg.ui32StatusBits & 1u) != 0) {
        ui8Gap = 1;
        return;
    }
    // Bounded both ways: the sums below take every count of a span and must not leave 32 bits.
    if (msg.i32PulseCount > kMaxPulses || msg.i32PulseCount < -kMaxPulses) {
        // An excessive count is dropped without a gap, so the next sample is booked at once.
        ui8Gap = 0;
        return;
    }
    // Shared by both wheels, so the latest message decides, even when its pulses are not booked
    // because of a gap.
    ui8WheelBackwards = msg.ui8Direction != 0 ? 1 : 0;
    if (ui8Gap == 0) {
        // Stays 0 for the first booked sample, which tells processWheelPair that the span of these
        // pulses is unknown.
        record.ui32PrevTime = record.ui32NewestTime;
        ++record.i32MsgCount;
        record.ui32NewestTime = t;
        record.ui8NewPulses = 1;
        record.i32LastPulses = msg.i32PulseCount;
        record.i32PulseSum += msg.i32PulseCount;
        record.i32PulsesSinceLearn += msg.i32PulseCount;
        // Reflects the last booked sample of either wheel, so one standing wheel can clear the
        // flag that the other has set.
        setMoving(msg.i32PulseCount != 0);
    }
    ui8Gap = 0;
}

void DWSSensorProcessor::clearReverseMemory()
{
    ui8ReverseSticky = 0;
    i32ReverseOffSum = 0;
    ui8ReverseExceeded = 0;
}

// Treats pairs as still reversing for a while after the gear has left reverse, as long as the
// pulse sum g keeps falling from its value at the change. It may set bReversing but does not clear
// it.
void DWSSensorProcessor::checkReverseMemory(int32_t g, bool& bReversing)
{
    if (ui8ReverseSticky == 0 || g <= 0) {
        return;
    }
    if (g <= i32ReverseOnSum) {
        ui8ReverseExceeded = 1;
    }
    if (g <= i32ReverseOffSum) {
        bReversing = true;
        // The limit follows the sum down, so a later rise ends the reversing. From an off sum of
        // 20, sums of 15 and 10 count as reverse and leave the limit at 10.
        i32ReverseOffSum = g;
    } else if ((ui8ReverseExceeded != 0 || i32ReverseOffSum * 12 / 10 < g) && ui8ReverseSeen == 0) {
        // With the limit at 10 and ui8ReverseExceeded unset, a sum of 12 keeps the memory and 13
        // clears it, since 10 * 12 / 10 is 12. Once the flag is set, any rise clears it. While the
        // gear still reports reverse, the memory stays.
        clearReverseMemory();
    }
}

void DWSSensorProcessor::processWheelPair(bool bReversingAsked)
{
    bool bReversing = bReversingAsked || isReversing();
    VPSpeedFilterState_t& left = aRecords[DWS_ACTIVE_LEFT];
    VPSpeedFilterState_t& right = aRecords[DWS_ACTIVE_RIGHT];
    // If one wheel is early, its flag stays set and the pair waits for the other wheel to reach
    // the same time.
    if (left.ui8NewPulses == 0 || right.ui8NewPulses == 0 || left.ui32NewestTime != right.ui32NewestTime) {
        return;
    }
    // Cleared before the later returns, so a pair that yields no distance is still used up.
    left.ui8NewPulses = 0;
    right.ui8NewPulses = 0;
    // Counted ahead of the checks below, so getMeanSamplesPerCycle includes pairs without a
    // distance. The count stops together with the cycle limit.
    if (cycles.ui16Cycles <= VPCycleCounter_t::kMaxCycles - 1) {
        ++i32PairCount;
    }
    cycles.sample();
    if (left.dDppVariance == -1.0 || right.dDppVariance == -1.0) {
        return;
    }
    // Without a previous time the pulses belong to no known interval, so they are taken out of the
    // sums as well.
    if (left.ui32PrevTime == 0 || right.ui32PrevTime == 0) {
        for (VPSpeedFilterState_t* pRecord : {&left, &right}) {
            pRecord->i32LastPulses = 0;
            pRecord->i32PulseSum = 0;
            pRecord->i32PulsesSinceLearn = 0;
        }
        return;
    }
    const int32_t lp = left.i32LastPulses;
    const int32_t rp = right.i32LastPulses;
    const int32_t g = lp + rp;
    if (lp == 0 && rp == 0) {
        // Standstill ends any leftover reversing, so the next start is not taken for reverse
        // because of its low pulse sum.
        clearReverseMemory();
    } else if ((lp == 0 || rp == 0) && g <= 2 * right.i32MsgCount) {
        // One wheel stands and the other barely turns, so the pair is ignored. With a right
        // message count of 3, a sum of 6 is dropped and 7 goes on.
        return;
    } else {
        checkReverseMemory(g, bReversing);
    }

    const double m = bReversing ? -1.0 : 1.0;
    if (bReversing) {
        std::printf(kReverseTrace, left.ui32PrevTime, lp, rp);
    }
    // The DPP turns pulses into signed distance: at 2.0 cm per pulse, 52 and 48 pulses give 104
    // and 96 cm, hence a mean of 100 cm.
    const double dLeft = lp * m * left.dDpp;
    const double dRight = rp * m * right.dDpp;
    const double dVarianceLeft = left.dDppVariance;
    const double dVarianceRight = right.dDppVariance;
    // The larger of two variances is booked, so at standstill, where the pulse-scaled one is 0,
    // the mean DPP variance remains.
    addDistance(std::max(left.ui32NewestTime, right.ui32NewestTime), (dLeft + dRight) / 2.0,
                std::max((dVarianceLeft + dVarianceRight) / 2.0,
                         (dVarianceLeft * lp * lp + dVarianceRight * rp * rp) / 2.0));

    // Positive when the left wheel runs further: 104 and 96 cm over a track of 150 give 0.0533
    // rad, about 3.06 degrees. Over 100 ms that is 30.6 degrees per second and passes the limit of
    // 90.
    const double dChange = (dLeft - dRight) / dWheelTrack;
    const uint32_t ui32Dt = left.ui32NewestTime - left.ui32PrevTime;
    double dTurnRate = std::fabs(dChange) * 180.0 / VP_PI_TO_10_DECIMALS;
    if (ui32Dt != 0) {
        dTurnRate /= ui32Dt * 0.001;
    }
    const bool bHeadingValid = !(dTurnRate > kMaxTurnRate);
    if (bHeadingValid && ui32Dt != 0) {
        // Stored as rad per 100 ms. Implausible turns stay out, since correctHeading averages the
        // whole ring.
        adRates[ui32RateIndex] = dChange * 100.0 / ui32Dt;
        ui32RateIndex = (ui32RateIndex + 1) % DWS_RATE_RING;
    }
    // Must come before correctHeading, which multiplies the mean rate by i32Speed.
    computeSpeed();
    if (ui32Dt > 0 && ui32Dt <= kMaxFilterStep) {
        // The heading filter works in metres, hence the division by 100 here and by 10000 for the
        // variance. Steps of 0 ms or of 10 s and more are left out, along with their distance.
        dFilterDistance += dLastDistance / 100.0;
        headingFilter.step(left.ui32NewestTime, ui32Dt, dFilterDistance, 0.0, dDistanceVariance * 30.0 / 10000.0);
        headingFilter.getLevel(dFilterLevel, dFilterLevelVariance);
        headingFilter.getRate(dFilterRate, dFilterRateVariance);
    }
    // An implausible turn rate costs the heading and the period intake; distance and speed are
    // booked already.
    if (!bHeadingValid) {
        return;
    }
    dCycleHeadingSum += dChange;
    dSpanHeadingSum += dChange;
    dHeadingChange = dChange;
    dProcessNoise = std::min(dProcessNoise, kMaxProcessNoise);
    correctHeading(dChange);
    // The period sums, like the cycle and span sums above, take the uncorrected change.
    vpDWSCalIntake(&periods, dChange, dLastDistance, ui32Dt, left.ui32NewestTime);
}

void DWSSensorProcessor::correctHeading(double dChange)
{
    double dRateSum = 0.0;
    for (double dRate : adRates) {
        dRateSum += dRate;
    }
    // The mean covers the whole ring, so slots still 0 after a reset hold the correction down at
    // first.
    const double dTurn = std::fabs(i32Speed * (dRateSum / DWS_RATE_RING));
    double k = 0.0;
    double dCorrected = dChange;
    if (dTurn > kCorrectionThreshold) {
        k = std::fabs(dLastDistance) * dTurn * dProcessNoise;
        // Limits the correction of a positive change to half of it. With 100 cm, dTurn 50 and
        // noise 4e-7, k is 0.002: a change of 0.05 becomes 0.048, but for 0.003 k drops to 0.0015.
        if (std::fabs(dChange) > VP_DBL_EPSILON && k / dChange > 0.5) {
            k = dChange / 2.0;
        }
        // The correction shrinks the change towards zero and cannot turn its sign; if k is not
        // smaller than the change, the change stays as it is.
        if (std::fabs(dChange) > std::fabs(k)) {
            dCorrected = dChange > 0.0 ? dChange - std::fabs(k) : dChange + std::fabs(k);
        }
    }
    setHeadingChange(dCorrected);
    // The deviation grows with distance and with the correction: 100 cm and k = 0.002 give 0.00088
    // + 0.0004 = 0.00128 rad.
    setHeadingChangeStd(std::fabs(dLastDistance) * kStdPerCm + 0.2 * k);
}

void DWSSensorProcessor::applyHeadingToDR(DRPosition_t& position)
{
    // A variance of -1.0 marks a position without a usable heading, which is left untouched.
    if (position.dHeadingVariance == -1.0) {
        return;
    }
    // The deviations are added, not their squares: 0.01 and 0.02 give 0.03 and a variance of
    // 0.0009. The cap keeps repeated calls from raising it without end.
    const double dSigma = std::min(dHeadingChangeStd + std::sqrt(position.dHeadingVariance), kMaxHeadingStd);
    position.setHeadingAndVariance(position.dHeading + dHeadingChange, dSigma * dSigma);
}
