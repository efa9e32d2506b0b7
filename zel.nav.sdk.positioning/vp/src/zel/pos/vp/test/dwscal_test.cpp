// The wheel-speed calibration window: pair entries, the window and its acceptance; GNSS deltas.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "zel/pos/vp/vpdwscal.h"
#include "zel/pos/vp/vpdwsproc.h"

namespace {

// Fields not named here stay value-initialised. The default index difference of 1 means
// neighbouring fixes, the case a window is accepted with; RejectedWindows passes 2 to have it
// refused.
DWSCalEntry Entry(double speedMean, int32_t samples, int32_t indexDiff = 1)
{
    DWSCalEntry entry{};
    entry.delta.dSpeedMean = speedMean;
    entry.delta.i32IndexDiff = indexDiff;
    entry.i32SampleCount = samples;
    return entry;
}

/// Acceptance and the trace line it printed.
std::pair<bool, std::string> Judge(const DWSCalRing& ring, float meanSamples)
{
    // The capture has to start before DWSCal, which prints its trace to stdout. The braces below
    // evaluate left to right, and fetching the text ends the capture, so the next call can start a
    // new one; gtest allows one stdout capture at a time.
    testing::internal::CaptureStdout();
    const bool accepted = DWSCal(ring, meanSamples);
    return {accepted, testing::internal::GetCapturedStdout()};
}

TEST(DwsCal, SpeedSpreadRejects)
{
    DWSCalRing ring;
    ring.append(Entry(1000.0, 5));
    ring.append(Entry(1030.0, 5));
    // Both windows hold two entries of 5 samples, so only the speeds decide: a spread of 30 is
    // refused, one of 20 accepted. The limit lies between the two.
    EXPECT_FALSE(Judge(ring, 5.0f).first);
    DWSCalRing close;
    close.append(Entry(1000.0, 5));
    close.append(Entry(1020.0, 5));
    EXPECT_TRUE(Judge(close, 5.0f).first);
}

TEST(DwsCal, SampleCountMismatchLine)
{
    const std::string line = "DWSCal: samplecount in period mismatch\n";
    DWSCalRing ring;
    // Three entries hold 15 samples and print the mismatch line, yet the window is accepted. The
    // fourth brings 20 = 4 * 5.0 and the line disappears, so the line is a diagnostic and not a
    // refusal.
    for (int i = 0; i < 3; ++i) {
        ring.append(Entry(800.0, 5));
    }
    EXPECT_EQ(std::make_pair(true, line), Judge(ring, 5.0f));
    ring.append(Entry(800.0, 5));
    EXPECT_EQ(std::make_pair(true, std::string()), Judge(ring, 5.0f));
}

TEST(DwsCal, RejectedWindows)
{
    // Each row departs from the accepted pattern (speed 800, index difference 1, mean 5) in one
    // value. Two entries are enough for acceptance, as the 1000/1020 window above shows, so a
    // refusal comes from that value and not from the window's length.
    const struct {
        double speed;
        int32_t indexDiff;
        float meanSamples;
    } cases[] = {{690.0, 1, 5.0f}, {800.0, 2, 5.0f}, {800.0, 1, 0.0f}, {800.0, 1, 0.8f}, {800.0, 1, 7.0f}};
    for (const auto& c : cases) {
        DWSCalRing ring;
        for (int i = 0; i < 2; ++i) {
            ring.append(Entry(c.speed, 5, c.indexDiff));
        }
        EXPECT_FALSE(Judge(ring, c.meanSamples).first) << c.speed << " " << c.meanSamples;
    }
    // An empty window is refused as well, even with a plausible mean.
    EXPECT_FALSE(Judge(DWSCalRing(), 5.0f).first);
}

TEST(DwsCal, CloseMeanWithSmallSpreadIsAccepted)
{
    DWSCalRing ring;
    // The sum is 21 and 21 / 4 = 5.25. The squared deviations add up to 0.75, and the variance
    // quoted below divides them by n - 1: 0.75 / 3 = 0.25.
    for (int32_t samples : {5, 5, 5, 6}) {
        ring.append(Entry(800.0, samples));
    }
    // S / n = 5.25 above g = 5.2 but S not a multiple of n; deviation 1 %, variance 0.25 < 0.3
    EXPECT_TRUE(Judge(ring, 5.2f).first);
}

TEST(DwsCal, WindowKeepsTheNewestFour)
{
    DWSCalRing ring;
    // The sample counts 1 to 7 serve as tags that show which entries survive. Index 0 is the
    // oldest entry kept (4) and index 3 the newest (7).
    for (int32_t i = 1; i <= 7; ++i) {
        ring.append(Entry(800.0, i));
    }
    EXPECT_EQ(4u, ring.windowCount());
    EXPECT_EQ(4, ring.windowEntry(0).i32SampleCount);
    EXPECT_EQ(7, ring.windowEntry(3).i32SampleCount);
    // The fill counter reads 6 after seven appends while the window shows 4 entries, so it cannot
    // stand in for windowCount().
    EXPECT_EQ(6u, ring.ui32Fill);
}

TEST(DwsCal, PairEntryTakesTheSpanOfBothWheels)
{
    DWSSensorProcessor proc(3, 4);
    VPSpeedFilterState_t& left = proc.aRecords[DWS_ACTIVE_LEFT];
    VPSpeedFilterState_t& right = proc.aRecords[DWS_ACTIVE_RIGHT];
    // The left wheel is one message ahead of the right. The expected 80 is its 100 pulses less the
    // last 20, the right wheel's 90 stays whole, and the sample count is the 4 messages both have.
    left.i32PulsesSinceLearn = 100;
    left.i32MsgCount = 5;
    left.i32LastPulses = 20;
    right.i32PulsesSinceLearn = 90;
    right.i32MsgCount = 4;
    // The entry goes in with 0 samples and is stored with 4: fillWheelInput takes pulses and
    // sample count from the active wheel records.
    proc.fillWheelInput(Entry(800.0, 0));
    ASSERT_EQ(1u, proc.pairRing.windowCount());
    EXPECT_EQ(80, proc.pairRing.windowEntry(0).i32LeftPulses);
    EXPECT_EQ(90, proc.pairRing.windowEntry(0).i32RightPulses);
    EXPECT_EQ(4, proc.pairRing.windowEntry(0).i32SampleCount);
    // With 5 messages against 3 the wheels are too far apart to be matched. The call then stores
    // nothing and also empties the ring, including the good entry from before.
    right.i32MsgCount = 3;
    proc.fillWheelInput(Entry(800.0, 0));
    EXPECT_EQ(0u, proc.pairRing.windowCount());
    EXPECT_EQ(0u, proc.pairRing.ui32Fill);
}

TEST(GpsDelta, DifferencesOfTwoFixes)
{
    GPSPosition_t older;
    GPSPosition_t newer;
    // The mean of 1001 and 1004 is expected as 1002.0, not 1002.5: the half is lost in integer
    // arithmetic before the result becomes a double. dSpeed takes the newer fix's speed alone.
    older.i32Speed = 1001;
    newer.i32Speed = 1004;
    // Both angles cross the wrap. The heading goes from 6.2 to 0.1, a raw -6.1 that becomes about
    // +0.183; the second angle goes from -3.0 to 3.0, a raw 6.0 that becomes about -0.283.
    older.dHeading = 6.2;
    newer.dHeading = 0.1;
    older.i32FixIndex = 7;
    newer.i32FixIndex = 8;
    newer.i32Further = 3;
    older.dSecondAngle = -3.0;
    newer.dSecondAngle = 3.0;
    GPSPositionDelta_t delta;
    vpGPSPositionDelta(&delta, newer, older, 2.5);
    EXPECT_EQ(1004.0, delta.dSpeed);
    EXPECT_EQ(1002.0, delta.dSpeedMean);
    EXPECT_EQ(2.5, delta.dValue);
    EXPECT_NEAR(0.1 - 6.2 + 2 * M_PI, delta.dHeadingDiff, 1e-12);
    EXPECT_EQ(1, delta.i32IndexDiff);
    EXPECT_EQ(3, delta.i32Further);
    EXPECT_NEAR(6.0 - 2 * M_PI, delta.dSecondAngleDiff, 1e-12);
    // The fixes are now 3 indices apart instead of 1, so the second angle's difference is replaced
    // by the marker -1000000. updateWheelData refuses the same number as its second argument.
    newer.i32FixIndex = 10;
    vpGPSPositionDelta(&delta, newer, older, 0.0);
    EXPECT_EQ(-1000000.0, delta.dSecondAngleDiff);
}

}  // namespace

namespace {

// Builds a full window of four equal entries that DWSCal would accept on speed and sample count.
// The heading change is left value-initialised, so a test that needs a turn sets it afterwards.
DWSCalRing StraightWindow(double distance, int32_t leftPulses, int32_t rightPulses)
{
    DWSCalRing ring;
    for (int i = 0; i < 4; ++i) {
        DWSCalEntry entry = Entry(800.0, 5);
        entry.dGpsDistance = distance;
        entry.dHeadingVariance = 1e-6;
        entry.i32LeftPulses = leftPulses;
        entry.i32RightPulses = rightPulses;
        ring.append(entry);
    }
    return ring;
}

TEST(DwsLearn, DppFromTheWindow)
{
    VPSpeedFilterState_t record;
    vpFilterStateInit(&record);
    vpSpeedFilterInit(&record);
    DWSLearner learner;
    DWSCalResult result;
    // Every entry gives 1000 / 500 = 2.0 on the left and 1000 / 400 = 2.5 on the right, so the
    // ratio is the same per entry or over the sums. The fresh learner takes the first value
    // unchanged.
    ASSERT_TRUE(vpDWSComputeDPP(StraightWindow(1000.0, 500, 400), 150.0, record, record, learner, result, 0.0));
    EXPECT_DOUBLE_EQ(2.0, result.left.getValue());
    EXPECT_DOUBLE_EQ(2.5, result.right.getValue());
    EXPECT_DOUBLE_EQ(2.0, learner.left.getValue());
    EXPECT_TRUE(learner.axle.isInitialised());
    // A wheel without pulses and a negative distance are both refused, although the learner
    // already holds an estimate from the call above.
    EXPECT_FALSE(vpDWSComputeDPP(StraightWindow(1000.0, 0, 400), 150.0, record, record, learner, result, 0.0));
    EXPECT_FALSE(vpDWSComputeDPP(StraightWindow(-10.0, 500, 400), 150.0, record, record, learner, result, 0.0));
}

TEST(DwsLearn, JumpOfTwentyPercentIsPenalised)
{
    VPSpeedFilterState_t record;
    vpFilterStateInit(&record);
    vpSpeedFilterInit(&record);
    // Each call builds its own learner at 1.0, so the second run is not influenced by the first.
    // The window measures 1200 / 1000 = 1.2, the jump of 20 percent, and only the last argument
    // differs between runs.
    const auto varianceWith = [&](double c) {
        DWSLearner learner;
        learner.left.update(1.0, 0.1);
        learner.right.update(1.0, 0.1);
        DWSCalResult result;
        // 1200 cm over 1000 pulses on the left, 1200 over 1001 on the right: a turn-free variance
        DWSCalRing ring = StraightWindow(1200.0, 1000, 1000);
        ring.entries[0].dHeadingChange = 0.001;
        EXPECT_TRUE(vpDWSComputeDPP(ring, 150.0, record, record, learner, result, c));
        return result.left.getVariance();
    };
    const double plain = varianceWith(0.0);
    // The plain variance is the divisor below, so a zero must stop the test here. With 16.0 the
    // variance is expected to grow by 160000 squared, checked to one part in a thousand.
    ASSERT_GT(plain, 0.0);
    EXPECT_NEAR(160000.0 * 160000.0, varianceWith(16.0) / plain, 1e-3 * 160000.0 * 160000.0);
}

// The parameter pairs the relative offset of the results' median from the shadow value with
// whether the shadow replaces the active value.
class ShadowDecision : public ::testing::TestWithParam<std::pair<double, bool>> {};

TEST_P(ShadowDecision, StableShadowReplacesADriftedActiveDpp)
{
    const double medianOffset = GetParam().first;
    const bool replaced = GetParam().second;
    DWSSensorProcessor proc(3, 4);
    // The active value of 1.0 and the shadow's 1.105 differ by 10.5 percent, which is the drift
    // that calls for a decision once the shadow has learnt often enough.
    for (DWSRecord_t record : {DWS_ACTIVE_LEFT, DWS_ACTIVE_RIGHT}) {
        proc.aRecords[record].dDpp = 1.0;
        proc.aRecords[record].dDppVariance = 0.01;
    }
    for (DWSRecord_t record : {DWS_SHADOW_LEFT, DWS_SHADOW_RIGHT}) {
        proc.aRecords[record].dDpp = 1.105;
        proc.aRecords[record].i16LearnCount = 60;
    }
    proc.shadowLearner.left.update(1.105, 0.01);
    // Fifty equal results make the median exactly their value: 1.105 * 1.01 = 1.11605 confirms the
    // shadow, 1.105 * 1.02 = 1.1271 does not.
    for (int i = 0; i < 50; ++i) {
        DWSCalResult result;
        result.left.update(1.105 * (1.0 + medianOffset), 0.01);
        result.right.update(1.105 * (1.0 + medianOffset), 0.01);
        proc.results.append(result);
    }
    proc.decideShadow();
    EXPECT_EQ(replaced ? 1.105 : 1.0, proc.aRecords[DWS_ACTIVE_LEFT].dDpp);
    EXPECT_EQ(replaced ? 1.105 : 1.0, proc.aRecords[DWS_ACTIVE_RIGHT].dDpp);
    EXPECT_EQ(0.01, proc.aRecords[DWS_ACTIVE_LEFT].dDppVariance);  // taken over by a -1 shadow
    EXPECT_EQ(replaced, proc.activeLearner.left.isInitialised());
    // Shadow values, results and shadow learner are cleared whichever way the decision went, so
    // the next decision starts from new data.
    EXPECT_EQ(0.0, proc.aRecords[DWS_SHADOW_LEFT].dDpp);
    EXPECT_EQ(0u, proc.results.ui32Count);
    EXPECT_FALSE(proc.shadowLearner.left.isInitialised());
}

INSTANTIATE_TEST_SUITE_P(MedianOffsets, ShadowDecision,
                         ::testing::Values(std::make_pair(0.01, true), std::make_pair(0.02, false)));

TEST(DwsLearn, NoDecisionWithoutDriftOrEnoughResults)
{
    DWSSensorProcessor proc(3, 4);
    proc.aRecords[DWS_ACTIVE_LEFT].dDpp = 1.0;
    proc.aRecords[DWS_SHADOW_LEFT].dDpp = 1.105;
    proc.aRecords[DWS_SHADOW_LEFT].i16LearnCount = 60;
    proc.aRecords[DWS_SHADOW_RIGHT].i16LearnCount = 60;
    // Drift and learn counts would allow a decision, but there is only one result. Nothing may be
    // cleared then, or the shadow would never gather enough; compare the test above, where both
    // outcomes clear.
    proc.results.append(DWSCalResult{});
    proc.decideShadow();
    EXPECT_EQ(1.105, proc.aRecords[DWS_SHADOW_LEFT].dDpp);
    EXPECT_EQ(1u, proc.results.ui32Count);
}

}  // namespace

namespace {

TEST(DwsLearn, ComputeRunsBothLearners)
{
    DWSSensorProcessor proc(3, 4);
    // 5 pairs in 1 cycle give a mean of 5 samples, which matches the 5 per entry of
    // StraightWindow. The window therefore passes without the mismatch line, hence the empty
    // output expected below.
    proc.cycles.ui16Cycles = 1;
    proc.i32PairCount = 5;
    proc.pairRing = StraightWindow(1000.0, 500, 500);
    testing::internal::CaptureStdout();
    proc.compute();
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_DOUBLE_EQ(2.0, proc.aRecords[DWS_ACTIVE_LEFT].dDpp);
    EXPECT_DOUBLE_EQ(2.0, proc.aRecords[DWS_HEADING_RIGHT].dDpp);
    EXPECT_EQ(1, proc.aRecords[DWS_ACTIVE_LEFT].i16LearnCount);
    EXPECT_DOUBLE_EQ(0.01, proc.aRecords[DWS_ACTIVE_LEFT].dDppVariance);
    EXPECT_DOUBLE_EQ(2.0, proc.aRecords[DWS_SHADOW_RIGHT].dDpp);
    EXPECT_EQ(1u, proc.results.ui32Count);
    // Without a window the second run must not add a result.
    proc.pairRing.clear();
    proc.compute();
    EXPECT_EQ(1u, proc.results.ui32Count);
}

}  // namespace

namespace {

TEST(DwsLearn, WheelDataFromAReferenceDistance)
{
    DWSSensorProcessor proc(3, 4);
    proc.aRecords[DWS_ACTIVE_LEFT].i32PulsesSinceLearn = 10;
    proc.aRecords[DWS_ACTIVE_RIGHT].i32PulsesSinceLearn = 10;
    // The heading copies are set away from the 2.0 the call will learn, so the checks can tell
    // which source the active record ended up with.
    proc.aRecords[DWS_HEADING_LEFT].dDpp = 2.1;
    proc.aRecords[DWS_HEADING_RIGHT].dDpp = 1.9;
    // The heading marker -1000000 is refused before any record learns, as the shadow's count of 0
    // shows.
    EXPECT_FALSE(proc.updateWheelData(1000.0, -1000000.0, 500, 500));
    EXPECT_EQ(0, proc.aRecords[DWS_SHADOW_LEFT].i16LearnCount);
    EXPECT_TRUE(proc.updateWheelData(1000.0, 0.0, 500, 500));
    EXPECT_DOUBLE_EQ(2.0, proc.aRecords[DWS_SHADOW_LEFT].dDpp);
    EXPECT_DOUBLE_EQ(2.0, proc.aRecords[DWS_SPARE_RIGHT].dDpp);
    EXPECT_EQ(2.1, proc.aRecords[DWS_ACTIVE_LEFT].dDpp);  // back to the heading copy
    EXPECT_EQ(1, proc.aRecords[DWS_ACTIVE_LEFT].i16LearnCount);
    EXPECT_FALSE(proc.updateWheelData(1000.0, 0.0, 5, 500));  // 200 cm per pulse on the left
    EXPECT_FALSE(proc.updateWheelData(1000.0, 0.0, 0, 500));
    // The call repeats the arguments that succeeded above, so the reverse gear alone causes the
    // refusal.
    proc.ui8ReverseGear = 1;
    EXPECT_FALSE(proc.updateWheelData(1000.0, 0.0, 500, 500));
}

TEST(DwsLearn, SpareRecordsTakeOverAfterFiveSteps)
{
    DWSSensorProcessor proc(3, 4);
    proc.aRecords[DWS_ACTIVE_LEFT].i32PulsesSinceLearn = 10;
    proc.aRecords[DWS_ACTIVE_RIGHT].i32PulsesSinceLearn = 10;
    // Each step offers 1000 / 500 = 2.0 and 1000 / 400 = 2.5. After the fifth, the active records
    // carry the spare's learn count and variance.
    for (int i = 0; i < 5; ++i) {
        proc.updateWheelData(1000.0, 0.0, 500, 400);
    }
    EXPECT_EQ(5, proc.aRecords[DWS_ACTIVE_LEFT].i16LearnCount);
    EXPECT_EQ(proc.aRecords[DWS_SPARE_RIGHT].dDppVariance, proc.aRecords[DWS_ACTIVE_RIGHT].dDppVariance);
    // No calibration has filled the heading copies: the active record keeps the spare's value.
    EXPECT_DOUBLE_EQ(2.5, proc.aRecords[DWS_ACTIVE_RIGHT].dDpp);
}

// Before the first calibration the heading copies are 0: dead reckoning must not run on them.
TEST(DwsLearn, TheActiveValueFollowsTheHeadingCopyOnlyOnceACalibrationFilledIt)
{
    struct Case {
        double dHeadingCopy;
        double dActiveAfter;
    };
    for (const Case& c : {Case{0.0, 2.0}, Case{2.1, 2.1}}) {
        DWSSensorProcessor proc(3, 4);
        proc.aRecords[DWS_ACTIVE_LEFT].i32PulsesSinceLearn = 10;
        proc.aRecords[DWS_ACTIVE_RIGHT].i32PulsesSinceLearn = 10;
        proc.aRecords[DWS_HEADING_LEFT].dDpp = c.dHeadingCopy;
        proc.aRecords[DWS_HEADING_RIGHT].dDpp = c.dHeadingCopy;
        EXPECT_TRUE(proc.updateWheelData(1000.0, 0.0, 500, 500));
        EXPECT_DOUBLE_EQ(c.dActiveAfter, proc.aRecords[DWS_ACTIVE_LEFT].dDpp) << c.dHeadingCopy;
        EXPECT_DOUBLE_EQ(c.dActiveAfter, proc.aRecords[DWS_ACTIVE_RIGHT].dDpp) << c.dHeadingCopy;
    }
}

TEST(DwsLearn, UpdateEmptiesTheSecondRing)
{
    DWSSensorProcessor proc(3, 4);
    proc.appendCalEntry(Entry(800.0, 5));
    EXPECT_EQ(1u, proc.calEntries.windowCount());
    // update() consumes the entries appended since the last call, so a reader of calEntries has to
    // look before it.
    proc.update();
    EXPECT_EQ(0u, proc.calEntries.windowCount());
    VPSpeedFilterState_t left;
    vpFilterStateInit(&left);
    left.dDpp = 3.0;
    proc.setWheelRecords(left, left);
    EXPECT_EQ(3.0, proc.aRecords[DWS_ACTIVE_RIGHT].dDpp);
}

}  // namespace
