/*
 * Checks how a graph maintainer optimizes a pose graph and what it leaves behind when old vertices
 * are cut off. Most tests build a straight chain of vertices, with or without absolute poses, then
 * truncate or optimize it and compare two views: the maintainer's maps from time to source to id,
 * and the contents of the optimizer beneath. The central concern is the oldest remaining time,
 * which receives either a prior that sums up the removed part or a fixed anchor when nothing
 * absolute is left.
 */
#include "GraphMaintainer.h"
#include "testsupport/CapturedLog.h"
#include "testsupport/PoseGraphBuilders.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace goc::lib {
namespace {

using goc::testsupport::absPose;
using goc::testsupport::buildStraightChain;
using goc::testsupport::CapturedLog;
using goc::testsupport::diag3;
using goc::testsupport::odometry;
using goc::testsupport::timesFrom;

// A source occurs at most once per timestamp, so the sum is the number of times at which it has an
// entry.
std::size_t countSource(const GraphMaintainer::TimestampMap& map, std::int32_t source)
{
    std::size_t count = 0;
    for (const auto& [t, sources] : map) {
        count += sources.count(source);
    }
    return count;
}

class GraphMaintainerOptimizationTest : public ::testing::Test {
protected:
    // Parameters have to be set before this call. A second call destroys the previous maintainer,
    // so references returned earlier must not be used afterwards. EXPECT is used because gtest's
    // ASSERT macros need a function returning void.
    GraphMaintainer& make()
    {
        maintainer = std::make_unique<GraphMaintainer>(params);
        EXPECT_TRUE(maintainer->initializeOptimizer());
        return *maintainer;
    }

    GraphMaintainerParams params;
    std::unique_ptr<GraphMaintainer> maintainer;
};

// Both refusals must leave one log line and an untouched graph. The separate blocks keep each
// captured log to its own call.
TEST_F(GraphMaintainerOptimizationTest, RefusesZeroIterationsAndAnEmptyGraph)
{
    GraphMaintainer& graph = make();
    {
        const CapturedLog log(1);
        EXPECT_FALSE(graph.optimize(5));
        EXPECT_EQ(log.lines,
                  std::vector<std::string>{"[optimize] no optimization because no optimizable vertices available."});
    }
    buildStraightChain(graph, timesFrom(100, 100, 3), 1);
    const Eigen::Vector3d before = [&] {
        Eigen::Vector3d pose;
        graph.getOptimizableVertex(200, &pose);
        return pose;
    }();
    {
        const CapturedLog log(1);
        EXPECT_FALSE(graph.optimize(0));
        EXPECT_EQ(log.lines, std::vector<std::string>{
                                 "[optimize] no optimization because number of iterations is less than one."});
    }
    Eigen::Vector3d after;
    ASSERT_TRUE(graph.getOptimizableVertex(200, &after));
    // Exact equality is intended: a refused run must not touch the estimate, not even by rounding.
    EXPECT_EQ(after, before);
    EXPECT_FALSE(graph.getOptimizer().isOptimized());
    EXPECT_TRUE(graph.optimize(3));
    EXPECT_TRUE(graph.getOptimizer().isOptimized());
}

// With five vertices, limits of 5 and 50 leave nothing to remove. Comparing whole maps also covers
// the ids, so rebuilding the same graph under new ids would fail. No anchor appears either,
// although the chain has no absolute pose: one is added only when something is cut off.
TEST_F(GraphMaintainerOptimizationTest, TruncationToAsManyOrMoreChangesNothing)
{
    GraphMaintainer& graph = make();
    buildStraightChain(graph, timesFrom(100, 100, 5));
    const GraphMaintainer::TimestampMap vertices = graph.getVerticesAtTimestamp();
    const GraphMaintainer::TimestampMap edges = graph.getEdgesAtTimestamp();
    EXPECT_TRUE(graph.truncateByNumberVertices(5));
    EXPECT_TRUE(graph.truncateByNumberVertices(50));
    EXPECT_EQ(graph.getVerticesAtTimestamp(), vertices);
    EXPECT_EQ(graph.getEdgesAtTimestamp(), edges);
    EXPECT_EQ(countSource(graph.getVerticesAtTimestamp(), kAnchorSourceId), 0U);
}

TEST_F(GraphMaintainerOptimizationTest, TruncationToZeroKeepsTheYoungestOptimizableTime)
{
    params.disableMarginalization = true;
    GraphMaintainer& graph = make();
    buildStraightChain(graph, timesFrom(100, 100, 6), 2);
    EXPECT_TRUE(graph.truncateByNumberVertices(0));
    // The vertex kept at 600 has become the anchor, as the check further down shows, and this
    // count still includes it. That is why the second call with limit 0 behaves differently from
    // the first.
    ASSERT_EQ(graph.getNumOfOptimizableVertices(), 1U);
    EXPECT_EQ(graph.getVerticesAtTimestamp().begin()->first, 600);
    EXPECT_EQ(graph.getOptimizer().vertexCount(), 1U);

    // Only the anchor is left, no optimizable vertex: a limit of 0 empties the graph.
    ASSERT_EQ(graph.getVerticesAtTimestamp().at(600).count(kAnchorSourceId), 1U);
    EXPECT_TRUE(graph.truncateByNumberVertices(0));
    EXPECT_TRUE(graph.getVerticesAtTimestamp().empty());
    EXPECT_EQ(graph.getOptimizer().vertexCount(), 0U);
}

// Of the times 100 to 1000 the youngest four stay, so 700 becomes the oldest. With marginalization
// the removed part lives on as one prior there; without it that knowledge is dropped.
TEST_F(GraphMaintainerOptimizationTest, MarginalisationLeavesOnePriorAtTheNewOldestTime)
{
    for (const bool disabled : {false, true}) {
        SCOPED_TRACE(disabled);
        params.disableMarginalization = disabled;
        GraphMaintainer& graph = make();
        buildStraightChain(graph, timesFrom(100, 100, 10), 1);
        ASSERT_TRUE(graph.optimize(5));
        EXPECT_TRUE(graph.truncateByNumberVertices(4));
        ASSERT_EQ(graph.getNumOfOptimizableVertices(), 4U);
        const auto& oldest = *graph.getVerticesAtTimestamp().begin();
        EXPECT_EQ(oldest.first, 700);
        EXPECT_EQ(countSource(graph.getVerticesAtTimestamp(), kPriorSourceId), disabled ? 0U : 1U);
        EXPECT_EQ(oldest.second.count(kPriorSourceId), disabled ? 0U : 1U);
        // Four optimizable vertices plus one absolute vertex for each make 8; the prior adds the
        // ninth.
        EXPECT_EQ(graph.getOptimizer().vertexCount(), disabled ? 8U : 9U);
        // Equal counts show that the truncation left no edge known to one side only.
        EXPECT_EQ(graph.getNumOfEdges(), graph.getOptimizer().getEdgesById().size());
        // The prior keeps the graph well posed.
        EXPECT_TRUE(graph.optimize(3));
    }
}

// Relative edges alone fix the shape of a chain but not its place or heading, so the whole graph
// could shift freely. The oldest vertex is therefore held fixed and listed under the anchor source
// instead of its former one, which is why time 400 has a single entry.
TEST_F(GraphMaintainerOptimizationTest, OnlyAGraphOfOptimizableVerticesGetsAnAnchor)
{
    GraphMaintainer& graph = make();
    buildStraightChain(graph, timesFrom(100, 100, 6));
    EXPECT_TRUE(graph.truncateByNumberVertices(3));
    const auto& oldest = *graph.getVerticesAtTimestamp().begin();
    EXPECT_EQ(oldest.first, 400);
    ASSERT_EQ(oldest.second.size(), 1U);
    ASSERT_EQ(oldest.second.count(kAnchorSourceId), 1U);
    EXPECT_TRUE(graph.getOptimizer().getOptimizer().vertex(oldest.second.at(kAnchorSourceId))->fixed());
    EXPECT_EQ(graph.getEdgesAtTimestamp().at(400).count(kAnchorSourceId), 1U);
    EXPECT_EQ(graph.getNumOfEdges(), graph.getOptimizer().getEdgesById().size());
    EXPECT_TRUE(graph.optimize(2));

    // This make() destroys the maintainer behind `graph`. Here an absolute pose remains among the
    // three youngest times and holds the graph in place, so no anchor is needed.
    GraphMaintainer& withAbsolute = make();
    buildStraightChain(withAbsolute, timesFrom(100, 100, 6), 5);
    EXPECT_TRUE(withAbsolute.truncateByNumberVertices(3));
    EXPECT_EQ(countSource(withAbsolute.getVerticesAtTimestamp(), kAnchorSourceId), 0U);
}

TEST_F(GraphMaintainerOptimizationTest, TheAnchorIsAFixedVertexOfItsOwnSourceInTheOptimiser)
{
    GraphMaintainer& graph = make();
    buildStraightChain(graph, timesFrom(100, 100, 6));
    ASSERT_TRUE(graph.truncateByNumberVertices(3));
    const std::int32_t anchor = graph.getVerticesAtTimestamp().at(400).at(kAnchorSourceId);
    // Starting at -1 shows that the lookup really fills in both values.
    std::int32_t source = -1;
    std::int64_t time = -1;
    ASSERT_TRUE(graph.getOptimizer().getVertexInfo(anchor, source, time));
    EXPECT_EQ(source, kAnchorSourceId);
    EXPECT_EQ(time, 400);
    ASSERT_TRUE(graph.optimize(2));

    // The next truncation marginalises the vertex after the anchor: the anchor is its fixed
    // neighbour, so the graph keeps what it knew as a prior on the following vertex.
    ASSERT_TRUE(graph.addOptimizableVertex(absPose(700, 6.1, 0.05, 0.01)));
    // The new vertex is tied to 600 by relative motion only, so the graph still has no absolute
    // pose besides the anchor.
    ASSERT_TRUE(graph.addOdometryIntervalEdge(odometry(600, 700, 1.0, 0.0, 0.0, diag3(0.01, 0.01, 0.001)), 20, 600,
                                              700));
    ASSERT_TRUE(graph.optimize(1));
    ASSERT_TRUE(graph.truncateByNumberVertices(3));
    EXPECT_EQ(graph.getVerticesAtTimestamp().count(400), 0U);
    EXPECT_EQ(countSource(graph.getVerticesAtTimestamp(), kPriorSourceId), 1U);
    EXPECT_EQ(graph.getVerticesAtTimestamp().at(600).count(kPriorSourceId), 1U);
    EXPECT_TRUE(graph.optimize(2));
}

// Removing 400 must also clear the anchor's entry, leaving 500 and 600 as the two that count.
TEST_F(GraphMaintainerOptimizationTest, TheAnchorsTimestampGoesWithItsVertex)
{
    GraphMaintainer& graph = make();
    buildStraightChain(graph, timesFrom(100, 100, 6));
    ASSERT_TRUE(graph.truncateByNumberVertices(3));
    ASSERT_TRUE(graph.removeVerticesAtTime(400));
    EXPECT_EQ(graph.getVerticesAtTimestamp().count(400), 0U);
    EXPECT_EQ(graph.getNumOfOptimizableVertices(), 2U);
}

TEST_F(GraphMaintainerOptimizationTest, RobustificationRatesPerSource)
{
    params.robustKernelDelta = 0.5;
    GraphMaintainer& graph = make();
    // All vertices sit at the origin and no optimization runs, so each measurement is itself the
    // residual.
    for (const std::int64_t t : {100, 200, 300}) {
        ASSERT_TRUE(graph.addOptimizableVertex(absPose(t, 0.0, 0.0, 0.0)));
    }
    // Tie residuals of 0.5 m (chi2 exactly 0.25 = w^2) and 0.6 m.
    ASSERT_TRUE(graph.addAbsolutePose(absPose(100, 0.5, 0.0, 0.0), 10));
    ASSERT_TRUE(graph.addAbsolutePose(absPose(200, 0.6, 0.0, 0.0), 11));
    ASSERT_TRUE(graph.addOdometryIntervalEdge(odometry(100, 200, 0.0, 0.0, 0.0), 20, 100, 200));
    ASSERT_TRUE(graph.addOdometryIntervalEdge(odometry(200, 300, 2.0, 0.0, 0.0), 20, 200, 300));

    std::vector<double> absRates;
    std::vector<double> odometryRates;
    graph.getRobustifiedRates(3, 2, absRates, odometryRates);
    // Source 10 sits exactly on the limit and does not count as robustified; source 11 does, since
    // 0.6 squared is 0.36, above 0.25. The third source has no edges and reports -1 rather than 0.
    // For odometry, one of the two edges is 2 m off, which gives 0.5.
    EXPECT_EQ(absRates, (std::vector<double>{0.0, 1.0, -1.0}));
    EXPECT_EQ(odometryRates, (std::vector<double>{0.5, -1.0}));

    // Room for one absolute source is too little, because the graph also holds edges of source 11.
    EXPECT_THROW(graph.getRobustifiedRates(1, 2, absRates, odometryRates), std::out_of_range);
}

TEST_F(GraphMaintainerOptimizationTest, CountsAndDumps)
{
    GraphMaintainer& graph = make();
    {
        const CapturedLog log(2);
        EXPECT_EQ(graph.getNumOfAbsVerticesForAbsSrcID(10), 0U);
        EXPECT_TRUE(log.contains("[getNumOfAbsVerticesForAbsSrcID] no vertices at all."));
    }
    EXPECT_FALSE(graph.writeGraph());
    buildStraightChain(graph, timesFrom(100, 100, 4), 2);
    EXPECT_EQ(graph.getNumOfAbsVerticesForAbsSrcID(10), 2U);
    // Three odometry edges link the four vertices, and two more tie in the absolute poses.
    EXPECT_EQ(graph.getNumOfEdges(), 5U);
    std::vector<std::string> types;
    EXPECT_TRUE(graph.getKnownTypes(types));
    EXPECT_EQ(types.size(), 7U);
    ASSERT_TRUE(graph.optimize(2));
    // A tolerance of 0.0 demands the very same value from both.
    EXPECT_NEAR(graph.getChi2(), graph.getOptimizer().chi2(), 0.0);
}

}  // namespace
}  // namespace goc::lib
