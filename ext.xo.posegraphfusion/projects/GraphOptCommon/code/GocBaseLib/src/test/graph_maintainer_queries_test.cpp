/*
 * Builds small pose graphs, optimises some of them, and checks what GraphMaintainer reports about
 * them: vertices near a time, youngest and oldest times, covariances and the matrix dump.
 * Covariances depend on call order, since they stay at identity until optimize has run. One test
 * recomputes them independently through denseCovariance, which inverts the whole system matrix.
 * The dump test steers the file name through an injected clock and moves the process to a
 * temporary working directory for its duration.
 */
#include "GraphMaintainer.h"
#include "testsupport/CapturedLog.h"
#include "testsupport/PoseGraphBuilders.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace goc::lib {
namespace {

using goc::testsupport::absPose;
using goc::testsupport::buildStraightChain;
using goc::testsupport::CapturedLog;
using goc::testsupport::diag3;
using goc::testsupport::odometry;
using goc::testsupport::timesFrom;

class GraphMaintainerQueriesTest : public ::testing::Test {
protected:
    // Tests change these before they construct their GraphMaintainer. gtest builds a new fixture
    // for each test, so a change does not carry over.
    GraphMaintainerParams params;
};

TEST_F(GraphMaintainerQueriesTest, IdentityCovarianceBeforeTheFirstOptimisation)
{
    GraphMaintainer graph(params);
    buildStraightChain(graph, timesFrom(100, 100, 3), 1, diag3(0.1, 0.2, 0.3));
    goc::AbsPoseEstimate youngest;
    ASSERT_TRUE(graph.getYoungestOptimizableVertex(&youngest));
    EXPECT_EQ(youngest.getTimestamp(), 300);
    // Exact comparison works because identity is a placeholder here and not a computed result; the
    // variances given to the chain do not show up yet.
    EXPECT_EQ(youngest.getCovariance(), Eigen::Matrix3d::Identity());
    EXPECT_TRUE(youngest.isHeadingValid());

    ASSERT_TRUE(graph.optimize(3));
    ASSERT_TRUE(graph.getYoungestOptimizableVertex(&youngest));
    EXPECT_NE(youngest.getCovariance(), Eigen::Matrix3d::Identity());
}

TEST_F(GraphMaintainerQueriesTest, VerticesAroundATime)
{
    GraphMaintainer graph(params);
    buildStraightChain(graph, {100, 200, 300, 400});
    goc::AbsPoseEstimate before;
    goc::AbsPoseEstimate after;

    // With a neighbour on one side only, the result is 1 and that vertex lands in the first
    // argument, whichever side it is on. Time 50 therefore yields 100 in `before`, although 100 is
    // later than the query.
    EXPECT_EQ(graph.getOptimizableVerticesAround(450, &before, &after), 1);
    EXPECT_EQ(before.getTimestamp(), 400);
    EXPECT_EQ(graph.getOptimizableVerticesAround(50, &before, &after), 1);
    EXPECT_EQ(before.getTimestamp(), 100);

    EXPECT_EQ(graph.getOptimizableVerticesAround(250, &before, &after), 2);
    EXPECT_EQ(before.getTimestamp(), 200);
    EXPECT_EQ(after.getTimestamp(), 300);

    // A query that hits a vertex exactly counts it as the later one, so `before` is strictly
    // earlier than the query: 200 and 300 for time 300.
    EXPECT_EQ(graph.getOptimizableVerticesAround(300, &before, &after), 2);
    EXPECT_EQ(before.getTimestamp(), 200);
    EXPECT_EQ(after.getTimestamp(), 300);

    goc::AbsPoseEstimate one;
    ASSERT_TRUE(graph.getOneOptimizableVertexBefore(400, &one));
    EXPECT_EQ(one.getTimestamp(), 300);
    ASSERT_TRUE(graph.getOneOptimizableVertexBefore(900, &one));
    EXPECT_EQ(one.getTimestamp(), 400);
    // Nothing is earlier than 100, so the oldest vertex itself is returned. A caller can't assume
    // that the result lies before the time it asked for.
    ASSERT_TRUE(graph.getOneOptimizableVertexBefore(100, &one));
    EXPECT_EQ(one.getTimestamp(), 100);

    std::int64_t t = -1;
    ASSERT_TRUE(graph.getTimeOfYoungestOptimizableVertex(t));
    EXPECT_EQ(t, 400);
    ASSERT_TRUE(graph.getTimeOfOldestOptimizableVertex(t));
    EXPECT_EQ(t, 100);
}

TEST_F(GraphMaintainerQueriesTest, EmptyGraphsAndNullPointers)
{
    GraphMaintainer graph(params);
    goc::AbsPoseEstimate estimate;
    // Arbitrary start value. It must still be 7 after the failed time queries, which shows that
    // they leave their output alone.
    std::int64_t t = 7;
    {
        const CapturedLog log(8);
        EXPECT_EQ(graph.getOptimizableVerticesAround(10, &estimate, &estimate), 0);
        EXPECT_FALSE(graph.getOneOptimizableVertexBefore(10, &estimate));
        EXPECT_FALSE(graph.getYoungestOptimizableVertex(&estimate));
        EXPECT_FALSE(graph.getTimeOfYoungestOptimizableVertex(t));
        EXPECT_FALSE(graph.getTimeOfYoungestFixedVertex(t));
        // A null output is refused with false and its own log line, even though the graph is empty
        // as well.
        EXPECT_FALSE(graph.getOptimizableVertex(10, nullptr));
        EXPECT_EQ(t, 7);
        EXPECT_TRUE(log.contains("[getYoungestOptimizableVertex] no vertices at all."));
        EXPECT_TRUE(log.contains("[getTimeOfYoungestFixedVertex] no vertices at all."));
        EXPECT_TRUE(log.contains("[getOptimizableVertex] is called with optimizablePose == nullptr. Please call "
                                 "with valid pointer to an existing Eigen::Vector3d!"));
    }
    // Two nodes truncated to one: what is left is the anchor, no optimizable vertex.
    buildStraightChain(graph, {100, 200});
    ASSERT_TRUE(graph.truncateByNumberVertices(1));
    ASSERT_EQ(graph.getVerticesAtTimestamp().at(200).count(kAnchorSourceId), 1U);
    goc::AbsPoseEstimate after;
    EXPECT_EQ(graph.getOptimizableVerticesAround(150, &estimate, &after), 1);
    EXPECT_EQ(estimate.getTimestamp(), -1);
    // The anchor counts as a fixed vertex, so the query that failed on the empty graph now
    // succeeds with the anchor's time.
    ASSERT_TRUE(graph.getTimeOfYoungestFixedVertex(t));
    EXPECT_EQ(t, 200);
}

/// The covariance of a vertex as the maintainer reports it, from the dense inverse of the
/// optimiser's last system.
Eigen::Matrix3d denseCovariance(const GraphMaintainer& graph, std::int64_t t)
{
    goc::graph::SparseMatrix hessian;
    EXPECT_TRUE(graph.getSystemMatrix(hessian));
    // Dense inversion grows with the cube of the matrix size, which is affordable for the five
    // poses used here.
    const Eigen::MatrixXd inverse = Eigen::MatrixXd(hessian).inverse();
    const std::int32_t id = graph.getVerticesAtTimestamp().at(t).at(kOptimizableSourceId);
    // The id can't serve as a row: fixed vertices take ids too, and back-filled nodes have ids
    // that don't follow time. The optimiser is asked for the position instead.
    const int row = graph.getOptimizer().getOptimizer().vertex(id)->hessianIndex();
    Eigen::Vector3d pose;
    EXPECT_TRUE(graph.getOptimizableVertex(t, &pose));
    Eigen::Matrix3d rotation;
    // Rotates by minus the heading. With a heading of pi/2, the vector (0, 1) becomes (1, 0). The
    // last row leaves the heading variance as it is.
    rotation << std::cos(pose.z()), std::sin(pose.z()), 0.0, -std::sin(pose.z()), std::cos(pose.z()), 0.0, 0.0, 0.0,
        1.0;
    return rotation * inverse.block<3, 3>(row, row) * rotation.transpose();
}

TEST_F(GraphMaintainerQueriesTest, MarginalCovarianceEqualsTheBlockOfTheInverseSystem)
{
    // In the first run ids rise with time, in the second they don't. A covariance lookup that
    // confused the two orders would pass the first run and fail the second.
    for (const bool backFilled : {false, true}) {
        SCOPED_TRACE(backFilled);
        GraphMaintainer graph(params);
        // Back-filled: the three youngest nodes come first, so the older ones get higher ids.
        const std::vector<std::int64_t> order =
            backFilled ? std::vector<std::int64_t>{300, 400, 500, 100, 200} : timesFrom(100, 100, 5);
        // Must not be zero: the rotation in denseCovariance would then be close to identity and
        // hardly be tested.
        double heading = 0.3;
        for (const std::int64_t t : order) {
            ASSERT_TRUE(graph.addOptimizableVertex(absPose(t, 0.01 * t, 0.002 * t, heading)));
        }
        for (std::int64_t t = 100; t < 500; t += 100) {
            ASSERT_TRUE(graph.addOdometryIntervalEdge(odometry(t, t + 100, 1.0, 0.2, 0.1, diag3(0.02, 0.05, 0.01)), 20,
                                                      t, t + 100));
        }
        for (const std::int64_t t : {100, 300}) {
            ASSERT_TRUE(graph.addAbsolutePose(absPose(t, 0.01 * t, 0.0, heading, diag3(0.5, 0.7, 0.05)), 10));
        }
        // The final false marks the heading as invalid, so this pose constrains only the position
        // at 500.
        ASSERT_TRUE(graph.addAbsolutePose(absPose(500, 5.0, 1.0, 0.0, diag3(0.3, 0.3, 1.0), false), 11));
        ASSERT_TRUE(graph.optimize(4));

        goc::AbsPoseEstimate youngest;
        ASSERT_TRUE(graph.getYoungestOptimizableVertex(&youngest));
        EXPECT_TRUE(youngest.getCovariance().isApprox(denseCovariance(graph, 500), 1e-9))
            << youngest.getCovariance() << "\n\n"
            << denseCovariance(graph, 500);
        goc::AbsPoseEstimate middle;
        goc::AbsPoseEstimate next;
        // 250 lies between 200 and 300, so `middle` is the vertex at 200, which is the last one
        // added in the back-filled run.
        ASSERT_EQ(graph.getOptimizableVerticesAround(250, &middle, &next), 2);
        EXPECT_TRUE(middle.getCovariance().isApprox(denseCovariance(graph, 200), 1e-9));
    }
}

TEST_F(GraphMaintainerQueriesTest, WithoutMarginalCovariancesTheTieEdgesAreAveraged)
{
    // Has to be set before the maintainer is constructed from params.
    params.linearSolverFlag = false;
    GraphMaintainer graph(params);
    buildStraightChain(graph, timesFrom(100, 100, 3));
    ASSERT_TRUE(graph.addAbsolutePose(absPose(300, 2.0, 0.0, 0.0, diag3(2.0, 3.0, 4.0)), 10));
    ASSERT_TRUE(graph.addAbsolutePose(absPose(300, 2.0, 0.0, 0.0, diag3(4.0, 5.0, 6.0)), 11));
    ASSERT_TRUE(graph.optimize(2));
    goc::AbsPoseEstimate youngest;
    ASSERT_TRUE(graph.getYoungestOptimizableVertex(&youngest));
    // Element-wise mean of the two ties at 300: (2 + 4) / 2 = 3, (3 + 5) / 2 = 4, (4 + 6) / 2 = 5.
    // The odometry edge that ends there does not enter.
    EXPECT_TRUE(youngest.getCovariance().isApprox(diag3(3.0, 4.0, 5.0), 1e-12));
    // Nothing filed at 200 but its odometry: the youngest fixed vertex's ties stand in.
    goc::AbsPoseEstimate middle;
    goc::AbsPoseEstimate next;
    ASSERT_EQ(graph.getOptimizableVerticesAround(250, &middle, &next), 2);
    EXPECT_EQ(middle.getCovariance(), Eigen::Matrix3d::Identity());
}

TEST_F(GraphMaintainerQueriesTest, MatrixDumpNamesItsFileBySecondsModuloTen)
{
    // The process id keeps test processes that run at the same time out of each other's
    // directories.
    const std::filesystem::path base = std::filesystem::temp_directory_path() /
                                       ("pos_rmatrix_" + std::to_string(::getpid()));
    std::filesystem::remove_all(base);
    std::filesystem::create_directories(base / "work");
    std::filesystem::create_directories(base / "csv");
    const std::filesystem::path previous = std::filesystem::current_path();
    // The dump is expected in a csv directory next to the working directory, so both are created
    // under base and the process moves into work.
    std::filesystem::current_path(base / "work");

    params.writeRMatrix = true;
    // 1012.7 and 1022.1 both have whole seconds ending in 2, hence matrixR2.txt for both. The
    // first reading, 1000.0, is in force while the graph is built and optimised.
    std::vector<double> clock{1000.0, 1012.7, 1022.1};
    std::size_t reading = 0;
    // The clock captures `reading` by reference, and only the loop below advances it, so repeated
    // clock calls within one query see the same time.
    GraphMaintainer graph(params, nullptr, [&] { return clock[std::min(reading, clock.size() - 1)]; });
    buildStraightChain(graph, timesFrom(100, 100, 3), 1);
    ASSERT_TRUE(graph.optimize(2));
    const std::filesystem::path dump = base / "csv" / "matrixR2.txt";
    for (reading = 1; reading < clock.size(); ++reading) {
        // Deleting the file first proves that each query writes it anew.
        std::filesystem::remove(dump);
        goc::AbsPoseEstimate estimate;
        ASSERT_TRUE(graph.getYoungestOptimizableVertex(&estimate));
        ASSERT_TRUE(std::filesystem::exists(dump));
    }
    std::ifstream file(dump);
    std::string header;
    std::getline(file, header);
    EXPECT_EQ(header.rfind("%%MatrixMarket matrix coordinate", 0), 0U) << header;
    EXPECT_NE(header.find("real general"), std::string::npos) << header;
    std::string sizes;
    std::getline(file, sizes);
    // Three optimizable poses with three parameters each give 9 rows and columns; the fixed
    // vertices add none.
    EXPECT_EQ(sizes.rfind("9 9 ", 0), 0U) << sizes;

    // The working directory is shared by the whole process, so it is restored for later tests, and
    // before the tree that contains it is deleted.
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(base);
}

}  // namespace
}  // namespace goc::lib
