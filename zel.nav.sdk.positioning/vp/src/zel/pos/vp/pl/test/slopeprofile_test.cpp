// The slope evaluator's rings: profile and path samples, the alignment at a link end, the path
// limit and the comparison statistics.
#include <gtest/gtest.h>

#include "vptest/heightevaldouble.h"
#include "zel/pos/vp/pl/slopedataeval.h"

namespace heighttest {
namespace {

// Tests the ring buffers behind the slope evaluator and the statistics that compare them.
// profileOf() and pathOf() build rings from bare cumulative heights for the correlation and RMS
// functions, while the ring tests fill them through addCycle() and addSample() as a running
// evaluator would. A profile and a path are compared sample by sample, so both must have the same
// length, and their reference heights are subtracted first.
SlopeProfile profileOf(const std::vector<double>& heights)
{
    SlopeProfile p;
    for (double h : heights) {
        SlopeProfileSample s;
        s.cumulativeHeight = h;
        p.samples.push_back(s);
    }
    return p;
}

SlopePath pathOf(const std::vector<double>& heights)
{
    SlopePath e;
    for (double h : heights) {
        SlopePathSample s;
        s.cumulativeHeight = h;
        e.samples.push_back(s);
    }
    return e;
}

TEST(SlopeRing, TheSampleBeforeTheMostRecent)
{
    // The first argument is the slot to be written next, so the latest sample lies one slot before
    // it and the previous one two, both wrapping: for 1 of 30 these are 0 and 1 - 2 + 30 = 29.
    EXPECT_EQ(29, vpSlopeRingPrevious(1, 30));
    EXPECT_EQ(0, vpSlopeRingLatest(1, 30));
    EXPECT_EQ(28, vpSlopeRingPrevious(0, 30));
    EXPECT_EQ(29, vpSlopeRingLatest(0, 30));
    EXPECT_EQ(3, vpSlopeRingPrevious(5, 30));
}

TEST(SlopeStatistics, RingsOfUnequalLengthGiveNoScoreAndNoShift)
{
    const SlopeProfile p = profileOf({0, 10, 20});
    const SlopePath e = pathOf({0, 10});
    int32_t i32Shift = 7;
    // The shift is preset to 7 to prove that a refused comparison overwrites it with -1.
    EXPECT_DOUBLE_EQ(-1.0, SlopeDataEval::bestCorrelation(p, e, 3, &i32Shift));
    EXPECT_EQ(-1, i32Shift);
    i32Shift = 7;
    EXPECT_DOUBLE_EQ(10000.0, SlopeDataEval::bestRms(p, e, 3, &i32Shift));
    EXPECT_EQ(-1, i32Shift);
    EXPECT_DOUBLE_EQ(0.0, SlopeDataEval::profileCorrelation(p, e, 0, 0));
    // The failure values differ by function: here -1.0, but 10000.0 from bestRms(). A search for
    // the smallest RMS must sort out the negative value, or it would count as the best match.
    EXPECT_DOUBLE_EQ(-1.0, SlopeDataEval::profileRms(p, e, 0, 0));
}

TEST(SlopeStatistics, WindowsOtherThanOddOneToNineAreRefused)
{
    const SlopeProfile p = profileOf({0, 10, 20, 30});
    const SlopePath e = pathOf({0, 10, 20, 30});
    for (int32_t w : {0, 2, 11}) {
        int32_t i32Shift = 7;
        EXPECT_DOUBLE_EQ(-1.0, SlopeDataEval::bestCorrelation(p, e, w, &i32Shift)) << w;
        EXPECT_EQ(-1, i32Shift);
        i32Shift = 7;
        EXPECT_DOUBLE_EQ(10000.0, SlopeDataEval::bestRms(p, e, w, &i32Shift)) << w;
        EXPECT_EQ(-1, i32Shift);
    }
    int32_t i32Shift = -1;
    // With window 3 an unshifted best match is reported as shift 1, not 0.
    EXPECT_DOUBLE_EQ(1.0, SlopeDataEval::bestCorrelation(p, e, 3, &i32Shift));
    EXPECT_EQ(1, i32Shift);  // no shift: a = 1, s = 1
    EXPECT_DOUBLE_EQ(0.0, SlopeDataEval::bestRms(p, e, 3, &i32Shift));
    EXPECT_EQ(1, i32Shift);
}

TEST(SlopeStatistics, AFlatProfileScoresOneHalf)
{
    const SlopeProfile p = profileOf({0, 0, 0, 0});
    // A flat profile has no variance, so a correlation is undefined; 0.5 is the neutral score
    // between 1.0 for equal and 0.0 for opposite courses.
    EXPECT_DOUBLE_EQ(0.5, SlopeDataEval::bestCorrelation(p, pathOf({0, 50, 100, 150}), 3));
    EXPECT_DOUBLE_EQ(0.5, SlopeDataEval::bestCorrelation(p, pathOf({0, -50, 30, 0}), 5));
}

TEST(SlopeStatistics, OppositeProfilesScoreLowAndTheReferencesAreTakenOff)
{
    SlopeProfile p = profileOf({100, 110, 120, 130});
    // With 100 taken off, the profile reads 0, 10, 20, 30 and differs from the path by 0, 20, 40
    // and 60. The mean square is 1400, the RMS about 37.4; without the reference the differences
    // would start at 100.
    p.reference = 100;
    const SlopePath e = pathOf({0, -10, -20, -30});
    EXPECT_DOUBLE_EQ(0.0, SlopeDataEval::profileCorrelation(p, e, 0, 0));
    EXPECT_NEAR(std::sqrt((0 + 400 + 1600 + 3600) / 4.0), SlopeDataEval::profileRms(p, e, 0, 0), 1e-12);
}

TEST(SlopePathSamples, SameLinkAddsTheDifferenceANewLinkItsFullHeight)
{
    SlopePath path;
    SlopePathSample s;
    s.candidate.segmentID = linkId(1);
    s.mapHeight = 100;
    ASSERT_TRUE(path.addSample(s, 0));
    // The first sample starts the sum at 0 whatever its map height, here 100.
    EXPECT_DOUBLE_EQ(0.0, path.samples[0].cumulativeHeight);
    s.mapHeight = 160;
    ASSERT_TRUE(path.addSample(s, 1));
    EXPECT_DOUBLE_EQ(60.0, path.samples[1].cumulativeHeight);
    s.candidate.segmentID = linkId(2);
    s.mapHeight = 30;
    ASSERT_TRUE(path.addSample(s, 2));
    EXPECT_DOUBLE_EQ(90.0, path.samples[2].cumulativeHeight);
    // The second argument is the ring slot. With three samples, slot 3 would be next; slot 4 would
    // leave a gap and is refused without changing the path.
    EXPECT_FALSE(path.addSample(s, 4));
    EXPECT_EQ(3u, path.samples.size());
}

TEST(SlopePathSamples, ASampleCloseBelowItsLinkEndMovesToIt)
{
    struct Case {
        double mapHeight;
        double expected;
    };
    for (const Case& c : {Case{960.0, 1000.0}, Case{800.0, 800.0}, Case{1000.0, 1000.0}}) {
        SlopePath path;
        SlopePathSample s;
        s.mapHeight = c.mapHeight;
        s.linkHeightGain = 1000.0;
        s.cumulativeHeight = 500.0;
        path.cumulativeHeight = 500.0;
        // The shift goes into the sample and the path's running sum alike, so that later samples
        // build on the aligned height: 960 becomes 1000 and both sums go from 500 to 540. A gap of
        // 200 cm is too large to close.
        SlopeDataEval::alignWithLinkEnd(path, s);
        EXPECT_DOUBLE_EQ(c.expected, s.mapHeight) << c.mapHeight;
        EXPECT_DOUBLE_EQ(500.0 + c.expected - c.mapHeight, s.cumulativeHeight);
        EXPECT_DOUBLE_EQ(500.0 + c.expected - c.mapHeight, path.cumulativeHeight);
    }
}

TEST(SlopePaths, AnEleventhPathIsNotMadeButTheCounterAdvances)
{
    SlopeDataEval eval;
    for (int i = 0; i < 11; ++i) {
        eval.addPath(SlopePath());
    }
    EXPECT_EQ(10u, eval.paths().size());
    // The refused path still advances the counter, so the counter is not the number of paths.
    EXPECT_EQ(11, eval.pathCounter());
    EXPECT_EQ(10, eval.paths().back().id);
    eval.removePath(-1);
    EXPECT_EQ(10u, eval.paths().size());
}

TEST(SlopeProfileRing, RunsOpenOutsideTheBandAndRestartKeepsTheLatest)
{
    SlopeProfile p;
    HeightSensorRecord r;
    r.valid = 1;
    r.heightChange = 50.0;
    for (int i = 0; i < 4; ++i) {
        p.addCycle(2, r, 1000.0);
    }
    // The first sample starts the sums; the third passes 90 cm and opens the run.
    EXPECT_DOUBLE_EQ(150.0, p.cumulativeHeight);
    // The cycle that opens the run already counts: the third and fourth give 50 + 50 = 100 cm of
    // height over 2 * 1000 cm.
    EXPECT_DOUBLE_EQ(100.0, p.runHeight);
    EXPECT_DOUBLE_EQ(2000.0, p.runDistance);
    EXPECT_EQ(4, p.count);
    EXPECT_EQ(4, p.position);
    p.restart();
    ASSERT_EQ(1u, p.samples.size());
    EXPECT_DOUBLE_EQ(0.0, p.samples[0].cumulativeHeight);
    EXPECT_EQ(1, p.count);
    EXPECT_DOUBLE_EQ(0.0, p.runHeight);
    // A first argument of 1 instead of 2 empties the ring, even with a valid record.
    p.addCycle(1, r, 1000.0);
    EXPECT_TRUE(p.samples.empty());
    EXPECT_EQ(0, p.count);
}

TEST(SlopeProfileRing, AFullRingOverwritesTheOldestAndMovesTheReference)
{
    SlopeProfile p;
    HeightSensorRecord r;
    r.valid = 1;
    r.heightChange = 10.0;
    for (int i = 0; i < 31; ++i) {
        p.addCycle(2, r, 100.0);
    }
    EXPECT_EQ(30, p.count);
    EXPECT_EQ(1, p.position);
    // The first cycle contributes 0, so the 31st reaches 30 * 10 = 300 and lands in slot 0.
    EXPECT_DOUBLE_EQ(300.0, p.samples[0].cumulativeHeight);
    EXPECT_DOUBLE_EQ(10.0, p.reference);  // the oldest is now the second sample
}

TEST(SlopeProfileRing, NonFiniteSensorValuesGiveAnInvalidSample)
{
    SlopeProfile p;
    HeightSensorRecord r;
    r.valid = 1;
    r.heightChange = 10.0;
    p.addCycle(2, r, 100.0);
    r.heightChange = std::numeric_limits<double>::quiet_NaN();
    p.addCycle(2, r, std::numeric_limits<double>::infinity());
    // The bad cycle still takes a slot but adds nothing to the sums; a single NaN added there
    // would spoil every later height.
    EXPECT_FALSE(p.samples[1].valid);
    EXPECT_DOUBLE_EQ(0.0, p.samples[1].stepDistance);
    EXPECT_DOUBLE_EQ(0.0, p.cumulativeHeight);
}

}  // namespace
}  // namespace heighttest
