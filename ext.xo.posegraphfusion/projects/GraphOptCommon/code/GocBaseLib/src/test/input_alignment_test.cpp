/*
 * Checks the way from raw sensor samples to one value per graph node. Odometry is resampled onto
 * the intervals between nodes, absolute poses are moved to node times, and the aligned sources are
 * then fused at a node or node pair. The aligned buffers carry state between calls: an interval
 * that has not yet reached its node is kept there and extended by later input. What stays in the
 * input buffers matters too, since kept samples are used by a later call. Times are in
 * microseconds.
 */
#include "InputAlignment.h"
#include "testsupport/PoseGraphBuilders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace goc::lib {
namespace {

using goc::testsupport::absPose;
using goc::testsupport::diag3;
using goc::testsupport::odometry;

// Gives `count` nodes, `step` apart, the first one included: 980000, 20000 and 5 end at 1060000.
NodeTable nodesFrom(std::int64_t first, std::int64_t step, int count)
{
    NodeTable nodes;
    for (int i = 0; i < count; ++i) {
        nodes.insert(GraphNode{first + step * i, false});
    }
    return nodes;
}

/// Contiguous intervals of `length` from begin to end, each a metre forward with variance 0.01.
void addChain(OdometrySourceBuffer& input, std::int64_t begin, std::int64_t end, std::int64_t length)
{
    // The span should be a multiple of `length`; otherwise the last interval runs past `end`. From
    // 995000 to 1045000 in steps of 10000 gives five intervals.
    for (std::int64_t t = begin; t < end; t += length) {
        input.insert(odometry(t, t + length, 1.0, 0.0, 0.0, diag3(0.01, 0.01, 0.0)));
    }
}

struct Stored {
    std::int64_t start;
    std::int64_t end;
    double x;
};

std::vector<Stored> storedIntervals(const OdometrySourceBuffer& aligned)
{
    std::vector<Stored> stored;
    for (const auto& [end, interval] : aligned.getSamples()) {
        // Buffers are keyed by end time, so extending a partial interval also moves it to a new
        // key.
        EXPECT_EQ(end, interval.getEndTimestamp());
        stored.push_back({interval.getStartTimestamp(), end, interval.getX()});
    }
    return stored;
}

// Returns void because the fatal ASSERT macros require it. The size is asserted first so that the
// loop can't index past the stored intervals.
void expectStored(const OdometrySourceBuffer& aligned, const std::vector<Stored>& expected)
{
    const std::vector<Stored> stored = storedIntervals(aligned);
    ASSERT_EQ(stored.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(stored[i].start, expected[i].start) << i;
        EXPECT_EQ(stored[i].end, expected[i].end) << i;
        EXPECT_NEAR(stored[i].x, expected[i].x, 1e-12) << i;
    }
}

TEST(OdometryResampling, IntervalsAreCutAtNodesAndPartialsWaitForTheirExtension)
{
    const NodeTable nodes = nodesFrom(980000, 20000, 5);  // 980000 ... 1060000
    OdometrySourceBuffer input;
    OdometrySourceBuffer aligned;
    addChain(input, 995000, 1045000, 10000);
    EXPECT_TRUE(resampleOdometrySource(input, aligned, nodes));
    // The first input is cut at 1000000 into two halves of 0.5 m. The next node interval collects
    // 0.5 + 1.0 + 0.5 = 2.0 m. The last 5000 past 1040000 stay as a partial of 0.5 m.
    expectStored(aligned, {{995000, 1000000, 0.5}, {1000000, 1020000, 2.0}, {1020000, 1040000, 2.0},
                           {1040000, 1045000, 0.5}});
    // Each complete interval is built from the time fractions of the inputs it covers.
    EXPECT_NEAR(aligned.getSamples().at(1020000).getVarianceX(), 0.01 * (0.25 + 1.0 + 0.25), 1e-15);

    OdometrySourceBuffer next;
    next.insert(odometry(1045000, 1055000, 1.0, 0.0, 0.0, diag3(0.01, 0.01, 0.0)));
    EXPECT_TRUE(resampleOdometrySource(next, aligned, nodes));
    // The partial that ended at 1045000 is replaced, not joined by a second entry: 0.5 + 1.0 = 1.5
    // m, now ending at 1055000.
    expectStored(aligned, {{995000, 1000000, 0.5}, {1000000, 1020000, 2.0}, {1020000, 1040000, 2.0},
                           {1040000, 1055000, 1.5}});

    OdometrySourceBuffer last;
    last.insert(odometry(1055000, 1060000, 0.5, 0.0, 0.0, diag3(0.01, 0.01, 0.0)));
    EXPECT_TRUE(resampleOdometrySource(last, aligned, nodes));
    // The input reaches the node at 1060000, which completes the interval: 1.5 + 0.5 = 2.0 m since
    // 1040000.
    EXPECT_EQ(storedIntervals(aligned).back().start, 1040000);
    EXPECT_EQ(storedIntervals(aligned).back().end, 1060000);
    EXPECT_NEAR(storedIntervals(aligned).back().x, 2.0, 1e-12);
}

TEST(OdometryResampling, AGapEndsTheAccumulatorAndTheNodePairAroundItGetsNoInterval)
{
    const NodeTable nodes = nodesFrom(1000000, 20000, 4);  // 1000000 ... 1060000
    OdometrySourceBuffer input;
    OdometrySourceBuffer aligned;
    addChain(input, 1005000, 1025000, 10000);
    addChain(input, 1035000, 1055000, 10000);  // nothing from 1025000 to 1035000
    EXPECT_TRUE(resampleOdometrySource(input, aligned, nodes));
    // Accumulation stops at 1025000 and starts again at 1035000, not at a node. The pair 1020000
    // to 1040000 is left with two partials of 0.5 m that are not joined.
    expectStored(aligned, {{1005000, 1020000, 1.5}, {1020000, 1025000, 0.5}, {1035000, 1040000, 0.5},
                           {1040000, 1055000, 1.5}});
    OdometryBuffers buffers;
    // Sets up the source's buffer before getBuffer(0) is dereferenced.
    buffers.setNumberOfSources(1);
    *buffers.getBuffer(0) = aligned;
    goc::OdoIvalEstimate fused;
    EXPECT_FALSE(fuseOdometry(buffers, 1020000, 1040000, fused));
}

TEST(OdometryResampling, ASourceWithoutANodeAtOrBeforeItsInputKeepsItsInput)
{
    const NodeTable nodes = nodesFrom(1000000, 20000, 3);
    OdometryBuffers input;
    OdometryBuffers aligned;
    input.setNumberOfSources(2);
    aligned.setNumberOfSources(2);
    addChain(*input.getBuffer(0), 990000, 1030000, 10000);   // starts before the first node
    addChain(*input.getBuffer(1), 1000000, 1030000, 10000);  // starts at it
    // True although source 0 contributed nothing; one source that could be resampled is enough.
    EXPECT_TRUE(resampleOdometry(input, aligned, nodes));
    EXPECT_EQ(input.getBuffer(0)->size(), 4u);
    EXPECT_TRUE(aligned.getBuffer(0)->empty());
    EXPECT_TRUE(input.getBuffer(1)->empty());
    // One complete interval, 1000000 to 1020000, and the partial up to 1030000.
    EXPECT_EQ(aligned.getBuffer(1)->size(), 2u);
}

class AbsPoseAlignment : public testing::Test {
protected:
    AbsPoseSourceBuffer input;
    AbsPoseSourceBuffer aligned;
    // Not const, because one test replaces it with nodes further apart.
    NodeTable nodes = nodesFrom(1000000, 20000, 5);  // 1000000 ... 1080000
};

TEST_F(AbsPoseAlignment, PairInterpolationWithOnePoseAlignsNothingAndKeepsThePose)
{
    input.insert(absPose(1010000, 1.0, 2.0, 0.0));
    EXPECT_FALSE(alignAbsolutePoseSource(input, aligned, nodes, kPairInterpolation));
    EXPECT_TRUE(aligned.empty());
    // The single pose has to stay, as it may form a pair with the next one to arrive.
    EXPECT_EQ(input.size(), 1u);
}

TEST_F(AbsPoseAlignment, PairInterpolationPlacesEachPairAtTheNodeNearestItsMidpoint)
{
    input.insert(absPose(1005000, 0.0, 0.0, 0.1));
    input.insert(absPose(1025000, 2.0, 0.0, 0.1));
    input.insert(absPose(1045000, 4.0, 0.0, 0.1, Eigen::Matrix3d::Identity(), false));
    EXPECT_TRUE(alignAbsolutePoseSource(input, aligned, nodes, kPairInterpolation));
    ASSERT_EQ(aligned.size(), 2u);
    const goc::AbsPoseEstimate& first = aligned.getSamples().at(1020000);  // nearest to the midpoint 1015000
    EXPECT_EQ(first.getTimestamp(), 1020000);
    // The node lies 15000 into a pair 20000 long, so x is 0.75 * 2.0 = 1.5. The second pair gives
    // 2.0 + 0.75 * 2.0 = 3.5 in the same way.
    EXPECT_NEAR(first.getX(), 1.5, 1e-12);
    EXPECT_TRUE(first.isHeadingValid());
    const goc::AbsPoseEstimate& second = aligned.getSamples().at(1040000);
    EXPECT_NEAR(second.getX(), 3.5, 1e-12);
    EXPECT_FALSE(second.isHeadingValid());  // both flags are needed
    // The last pose is kept as the first half of the next pair.
    ASSERT_EQ(input.size(), 1u);
    EXPECT_EQ(input.getSamples().begin()->first, 1045000);
}

TEST_F(AbsPoseAlignment, APairWhoseNearestNodeLiesOutsideItGivesNothing)
{
    input.insert(absPose(1002000, 0.0, 0.0, 0.0));
    input.insert(absPose(1008000, 1.0, 0.0, 0.0));
    // The midpoint 1005000 is nearest to node 1000000, which lies before the pair's first pose at
    // 1002000. A value there would be extrapolated, so the pair is dropped.
    EXPECT_FALSE(alignAbsolutePoseSource(input, aligned, nodes, kPairInterpolation));
    EXPECT_TRUE(aligned.empty());
}

TEST_F(AbsPoseAlignment, NearestNodeTakesPosesUpTo200msAwayAndEmptiesTheInput)
{
    nodes = nodesFrom(1000000, 1000000, 3);  // 1 s apart
    // The limit is inclusive: 200000 is accepted and 200001 is not. The rejected pose is still
    // taken out of the input.
    input.insert(absPose(1200000, 1.0, 0.0, 0.0));  // 200000 from 1000000
    input.insert(absPose(2200001, 2.0, 0.0, 0.0));  // 200001 from 2000000
    EXPECT_FALSE(alignAbsolutePoseSource(input, aligned, nodes, kNearestNode));
    EXPECT_TRUE(input.empty());
    ASSERT_EQ(aligned.size(), 1u);
    // The position is copied without interpolation; only the time changes, from 1200000 to the
    // node's 1000000.
    EXPECT_EQ(aligned.getSamples().at(1000000).getX(), 1.0);
    EXPECT_EQ(aligned.getSamples().at(1000000).getTimestamp(), 1000000);
}

TEST_F(AbsPoseAlignment, HalfwayBetweenTwoNodesGoesToTheLaterNode)
{
    input.insert(absPose(1010000, 1.0, 0.0, 0.0));
    alignAbsolutePoseSource(input, aligned, nodes, kNearestNode);
    EXPECT_EQ(aligned.getSamples().count(1020000), 1u);

    AbsPoseSourceBuffer pairAligned;
    // The nearest-node call above emptied the input, so these two poses form the only pair.
    input.insert(absPose(1000000, 0.0, 0.0, 0.0));
    input.insert(absPose(1020000, 2.0, 0.0, 0.0));  // midpoint 1010000
    EXPECT_TRUE(alignAbsolutePoseSource(input, pairAligned, nodes, kPairInterpolation));
    ASSERT_EQ(pairAligned.getSamples().count(1020000), 1u);
    // The chosen node coincides with the second pose, so interpolation returns exactly its x.
    EXPECT_EQ(pairAligned.getSamples().at(1020000).getX(), 2.0);
}

TEST_F(AbsPoseAlignment, NoAlignmentLeavesTheInputAsItIs)
{
    input.insert(absPose(1005000, 0.0, 0.0, 0.0));
    input.insert(absPose(1025000, 2.0, 0.0, 0.0));
    EXPECT_FALSE(alignAbsolutePoseSource(input, aligned, nodes, kNoAlignment));
    EXPECT_EQ(input.size(), 2u);
    EXPECT_TRUE(aligned.empty());
}

TEST(Fusion, AbsolutePosesAreInverseVarianceMeansOverUsableEntries)
{
    AbsPoseBuffers aligned;
    aligned.setNumberOfSources(3);
    aligned.getBuffer(0)->insert(absPose(1000000, 1.0, 10.0, 0.1, diag3(1.0, 1.0, 1.0)));
    aligned.getBuffer(1)->insert(absPose(1000000, 3.0, 20.0, 6.2, diag3(3.0, 1.0, 1.0)));
    // The zero x variance has no finite inverse to weigh with, and it excludes the whole entry: y
    // and heading are left out too.
    aligned.getBuffer(2)->insert(absPose(1000000, 99.0, 99.0, 2.0, diag3(0.0, 1.0, 1.0)));  // ignored
    goc::AbsPoseEstimate fused;
    fused.setCovariance(diag3(7.0, 7.0, 7.0));
    ASSERT_TRUE(fuseAbsolutePoses(aligned, 1000000, fused));
    // Weights 1 and 1/3 give (1 + 1) / (4/3) = 1.5.
    EXPECT_NEAR(fused.getX(), (1.0 + 3.0 / 3.0) / (1.0 + 1.0 / 3.0), 1e-12);
    EXPECT_NEAR(fused.getY(), 15.0, 1e-12);
    // Headings are averaged through sine and cosine, since 0.1 and 6.2 lie on either side of a
    // full turn. The result is about 0.008, whereas a plain mean would point almost backwards at
    // 3.15.
    EXPECT_NEAR(fused.getTheta(), std::atan2(std::sin(0.1) + std::sin(6.2), std::cos(0.1) + std::cos(6.2)), 1e-12);
    EXPECT_EQ(fused.getTimestamp(), 1000000);
    EXPECT_EQ(fused.getVarianceX(), 7.0);  // the caller's covariance stays

    AbsPoseBuffers onlyZero;
    onlyZero.setNumberOfSources(1);
    onlyZero.getBuffer(0)->insert(absPose(1000000, 1.0, 1.0, 0.0, diag3(0.0, 1.0, 1.0)));
    // With no usable entry left there is no weight to divide by, so the fusion reports false.
    EXPECT_FALSE(fuseAbsolutePoses(onlyZero, 1000000, fused));
}

TEST(Fusion, OdometryNeedsTheExactNodePairAndUsableVariances)
{
    OdometryBuffers aligned;
    aligned.setNumberOfSources(3);
    aligned.getBuffer(0)->insert(odometry(1000000, 1020000, 1.0, 0.0, 0.1, diag3(1.0, 1.0, 1.0)));
    aligned.getBuffer(1)->insert(odometry(1000000, 1020000, 2.0, 0.0, 0.1, diag3(0.0, 1.0, 1.0)));  // zero
    // Ends at the right node but starts at 1005000. Its motion covers only part of the node pair,
    // so mixing it in would distort the mean.
    aligned.getBuffer(2)->insert(odometry(1005000, 1020000, 5.0, 0.0, 0.1, diag3(1.0, 1.0, 1.0)));  // partial
    goc::OdoIvalEstimate fused;
    ASSERT_TRUE(fuseOdometry(aligned, 1000000, 1020000, fused));
    // Only source 0 qualifies, so its value comes through unchanged.
    EXPECT_DOUBLE_EQ(fused.getX(), 1.0);
    EXPECT_NEAR(fused.getTheta(), 0.1, 1e-12);
    EXPECT_EQ(fused.getEndTimestamp(), 1020000);
    // The start reads -1 in the fused estimate, so a caller has to keep the begin time itself.
    EXPECT_EQ(fused.getStartTimestamp(), -1);
    // No source has an interval that ends at 1040000, and shorter ones are not chained to reach
    // it.
    EXPECT_FALSE(fuseOdometry(aligned, 1000000, 1040000, fused));
}

}  // namespace
}  // namespace goc::lib
