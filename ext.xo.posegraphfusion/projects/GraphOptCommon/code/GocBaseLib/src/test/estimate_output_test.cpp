/*
 * Checks how a pose and a velocity are worked out from the vertices around a time, how the vertex
 * limit adapts to the measured duration, and how covariances are recovered from a factor of the
 * information matrix. The estimate tests put a sorted list of poses in place of the graph, so each
 * result follows from a few numbers. The covariance tests build small graphs or factors and
 * compare with a dense inverse or with known values.
 */
#include "BangBangControlLoop.h"
#include "EstimateOutput.h"
#include "G2OWrapper.h"
#include "MarginalCovariance.h"
#include "TimingController.h"
#include "testsupport/PoseGraphBuilders.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <algorithm>

namespace goc::lib {
namespace {

using goc::testsupport::absPose;
using goc::testsupport::diag3;

/// Poses by time, answering the two questions of the estimate output as the graph maintainer does.
class PoseList : public LibIGraphMaintainer {
public:
    void add(const goc::AbsPoseEstimate& pose)
    {
        poses.push_back(pose);
        // Both searches rely on ascending times; sorting here lets the tests add poses in any
        // order.
        std::sort(poses.begin(), poses.end(),
                  [](const auto& a, const auto& b) { return a.getTimestamp() < b.getTimestamp(); });
    }

    // Returns how many poses were written: 0 for an empty list, 1 at or beyond either end, and 2
    // in between. With 1, after stays untouched.
    int getOptimizableVerticesAround(std::int64_t t, goc::AbsPoseEstimate* before,
                                     goc::AbsPoseEstimate* after) const override
    {
        if (poses.empty()) {
            return 0;
        }
        if (t >= poses.back().getTimestamp()) {
            *before = poses.back();
            return 1;
        }
        // The oldest pose goes into before although it does not precede t, so a caller has to look
        // at its stamp.
        if (t <= poses.front().getTimestamp()) {
            *before = poses.front();
            return 1;
        }
        // t lies strictly inside the list here, so there is a pose on either side. At the time of
        // an inner pose, that pose is the later one and its predecessor the earlier.
        const auto later = firstAtOrAfter(t);
        *after = *later;
        *before = *std::prev(later);
        return 2;
    }
    bool getOneOptimizableVertexBefore(std::int64_t t, goc::AbsPoseEstimate* estimate) const override
    {
        if (poses.empty()) {
            return false;
        }
        // Past the youngest pose the search gives the end, and one step back is the youngest. If
        // no pose is earlier than t, the oldest is returned instead, and the result is still true.
        auto entry = firstAtOrAfter(t);
        if (entry != poses.begin()) {
            --entry;
        }
        *estimate = *entry;
        return true;
    }

    // The remaining overrides return fixed values, except for the vertex count, and leave their
    // output arguments as they are.
    bool optimize(std::int32_t) override { return false; }
    bool writeGraph() override { return false; }
    bool writeGraph(const goc::output::GraphOutputConfiguration&) override { return false; }
    std::uint64_t getNumOfOptimizableVertices() const override { return poses.size(); }
    void getRobustifiedRates(std::size_t, std::size_t, std::vector<double>&, std::vector<double>&) const override {}
    std::uint64_t getNumOfAbsVerticesForAbsSrcID(std::int32_t) const override { return 0; }
    std::uint64_t getNumOfEdges() const override { return 0; }
    bool initializeOptimizer() override { return true; }
    bool setGraphOutputSettings(const goc::output::GraphOutputSettings&) override { return true; }
    double getChi2() const override { return 0.0; }
    bool getKnownTypes(std::vector<std::string>&) const override { return false; }
    bool saveGraph(const std::string&) override { return false; }
    bool writeG2oFile(const std::string&) override { return false; }

private:
    std::vector<goc::AbsPoseEstimate>::const_iterator firstAtOrAfter(std::int64_t t) const
    {
        return std::find_if(poses.begin(), poses.end(), [t](const auto& pose) { return pose.getTimestamp() >= t; });
    }

    std::vector<goc::AbsPoseEstimate> poses;
};

constexpr std::int64_t kFirst = 1000000;
constexpr std::int64_t kSecond = 1100000;

class EstimateOutputTest : public ::testing::Test {
protected:
    /// Two poses 0.1 s apart, the later one a metre ahead and turned by 0.05 rad.
    void addPair()
    {
        graph.add(absPose(kFirst, 0.0, 0.0, 0.0, diag3(1.0, 2.0, 3.0), false));
        graph.add(absPose(kSecond, 1.0, 0.0, 0.05, diag3(4.0, 5.0, 6.0), false));
    }

    PoseList graph;
    goc::VelocityEstimate velocity;
    goc::AbsPoseEstimate pose;
};

TEST_F(EstimateOutputTest, AtAVertexTimeThatVertexComesOutWhole)
{
    addPair();
    graph.add(absPose(1200000, 2.0, 0.0, 0.05));
    for (const std::int64_t t : {kFirst, kSecond}) {
        SCOPED_TRACE(t);
        ASSERT_TRUE(estimatePoseAt(t, graph, velocity, false, pose));
        EXPECT_EQ(pose.getTimestamp(), t);
        // A blend would report a valid heading; the unset flag shows that the vertex itself came
        // out.
        EXPECT_FALSE(pose.isHeadingValid());
        EXPECT_EQ(pose.getCovariance(), t == kFirst ? diag3(1.0, 2.0, 3.0) : diag3(4.0, 5.0, 6.0));
    }
}

TEST_F(EstimateOutputTest, VelocityOfVerticesMomentsApartIsTakenOverTheShortestBase)
{
    // A vertex half a millisecond after another, 5 cm off it: over that time 100 m/s.
    graph.add(absPose(kFirst, 0.0, 0.0, 0.0));
    graph.add(absPose(kSecond, 1.0, 0.0, 0.0));
    graph.add(absPose(kSecond + 500, 1.05, 0.0, 0.0));
    // Between the two close vertices, on the later one and after it: each time the base reaches
    // back to kFirst.
    for (const std::int64_t t : {kSecond + 200, kSecond + 500, kSecond + 900}) {
        SCOPED_TRACE(t);
        ASSERT_TRUE(estimateVelocityAt(t, graph, velocity));
        EXPECT_NEAR(velocity.getX(), 1.05 / 0.1005, 1e-9) << "from the vertex 0.1 s back";
    }
    // Two vertices only, moments apart: the velocity over the two, as there is nothing further back.
    PoseList close;
    close.add(absPose(kFirst, 0.0, 0.0, 0.0));
    close.add(absPose(kFirst + 1000, 0.01, 0.0, 0.0));
    ASSERT_TRUE(estimateVelocityAt(kFirst + 2000, close, velocity));
    EXPECT_NEAR(velocity.getX(), 10.0, 1e-9);
}

TEST_F(EstimateOutputTest, VelocityFromTwoPosesInTheEarlierFrame)
{
    addPair();
    ASSERT_TRUE(estimateVelocityAt(1050000, graph, velocity));
    EXPECT_NEAR(velocity.getX(), 10.0, 1e-12);
    // In the frame of the later pose, turned by 0.05, y would be about -0.5.
    EXPECT_NEAR(velocity.getY(), 0.0, 1e-12);
    EXPECT_NEAR(velocity.getTheta(), 0.5, 1e-12);
    EXPECT_EQ(velocity.getTimestamp(), 1050000);
    EXPECT_EQ(velocity.getCovariance(), Eigen::Matrix3d::Identity());

    // After the youngest: from it and the one before.
    goc::VelocityEstimate later;
    ASSERT_TRUE(estimateVelocityAt(1500000, graph, later));
    EXPECT_NEAR(later.getX(), 10.0, 1e-12);
    EXPECT_EQ(later.getTimestamp(), 1500000);
}

TEST_F(EstimateOutputTest, YawRateIsWrapped)
{
    graph.add(absPose(kFirst, 0.0, 0.0, 0.0));
    graph.add(absPose(kSecond, 0.0, 0.0, 0.4));
    ASSERT_TRUE(estimateVelocityAt(1050000, graph, velocity));
    EXPECT_NEAR(velocity.getTheta(), 4.0 - 2.0 * kPi, 1e-12);
}

TEST_F(EstimateOutputTest, AfterTheYoungestExtrapolationMovesAlongTheVelocity)
{
    addPair();
    const std::int64_t t = 1300000;
    ASSERT_TRUE(estimatePoseAndVelocityAt(t, graph, false, velocity, pose));
    EXPECT_EQ(pose.getTimestamp(), kSecond);
    EXPECT_EQ(pose.getX(), 1.0);

    ASSERT_TRUE(estimatePoseAndVelocityAt(t, graph, true, velocity, pose));
    EXPECT_EQ(pose.getTimestamp(), t);
    // 0.2 s at 10 m/s is 2 m, laid straight along the youngest vertex's heading of 0.05. The yaw
    // rate of 0.5 turns only the heading, by 0.1.
    EXPECT_NEAR(pose.getX(), 1.0 + 2.0 * std::cos(0.05), 1e-12);
    EXPECT_NEAR(pose.getY(), 2.0 * std::sin(0.05), 1e-12);
    EXPECT_NEAR(pose.getTheta(), 0.15, 1e-12);
    EXPECT_EQ(pose.getCovariance(), diag3(4.0, 5.0, 6.0));
    EXPECT_FALSE(pose.isHeadingValid());
}

TEST_F(EstimateOutputTest, BetweenTwoPosesTheyAreBlended)
{
    addPair();
    ASSERT_TRUE(estimatePoseAndVelocityAt(1025000, graph, false, velocity, pose));
    EXPECT_EQ(pose.getTimestamp(), 1025000);
    EXPECT_NEAR(pose.getX(), 0.25, 1e-12);
    EXPECT_NEAR(pose.getTheta(), 0.0125, 1e-12);
    EXPECT_TRUE(pose.isHeadingValid());
    // A quarter of the way the weights are 0.75 and 0.25, and covariances take their squares,
    // 0.5625 and 0.0625.
    EXPECT_TRUE(pose.getCovariance().isApprox(0.5625 * diag3(1.0, 2.0, 3.0) + 0.0625 * diag3(4.0, 5.0, 6.0), 1e-12));
}

TEST_F(EstimateOutputTest, FailuresLeaveTheCallersRecords)
{
    // Odd values mark both records, so a write during a failed call would show.
    velocity.setTimestamp(-1);
    pose = absPose(7, 7.0, 7.0, 0.7);
    EXPECT_FALSE(estimatePoseAndVelocityAt(100, graph, true, velocity, pose));
    EXPECT_EQ(pose.getX(), 7.0);

    graph.add(absPose(kFirst, 1.0, 0.0, 0.0));
    EXPECT_FALSE(estimatePoseAndVelocityAt(kFirst + 5, graph, true, velocity, pose));
    EXPECT_EQ(velocity.getTimestamp(), -1);
    // Without a valid velocity the lone pose is not moved.
    EXPECT_EQ(pose.getX(), 7.0);
}

struct VertexLimitCase {
    std::int32_t n;
    double measured;
    std::int64_t limit;
};

TEST(TimingControllerTest, LimitGrowsByATenthAndHalvesNeverBelowTen)
{
    const TimingController controller(std::make_shared<goc::misc::BangBangControlLoop>(0.0, 0.1, 0.5));
    // A measured time equal to the target of 20 changes nothing. The floor of 10 holds in both
    // directions: 12 halved is 6 and 5 plus a tenth is 5.5, and both become 10.
    const VertexLimitCase cases[] = {{50, 10.0, 55}, {50, 30.0, 25}, {12, 30.0, 10}, {50, 20.0, 50}, {5, 1.0, 10}};
    for (const VertexLimitCase& c : cases) {
        EXPECT_EQ(controller.computeVertexLimit(c.n, c.measured, 20.0), c.limit) << c.n << " " << c.measured;
    }
}

TEST(TimingControllerTest, AdaptedLimitInMillisecondsAndCappedAtTheMaximum)
{
    const TimingController controller(std::make_shared<goc::misc::BangBangControlLoop>(0.0, 0.1, 0.5));
    LibInfo info;
    info.setOptimizableVerticesCount(50);
    info.setMaxNumOptimizableVertices(50);
    info.setEstimationDuration(15000);  // 15 ms
    EXPECT_EQ(adaptVertexLimit(controller, info, 50, 20.0), 50U);
    EXPECT_EQ(adaptVertexLimit(controller, info, 80, 20.0), 55U);
    info.setEstimationDuration(25000);
    EXPECT_EQ(adaptVertexLimit(controller, info, 80, 20.0), 25U);
    // Not filled up and fast enough: the limit stays.
    info.setOptimizableVerticesCount(30);
    info.setEstimationDuration(1000);
    // Without the check for a full graph, a tenth on top of 30 would have cut the limit to 33.
    EXPECT_EQ(adaptVertexLimit(controller, info, 80, 20.0), 50U);
}

TEST(MarginalCovarianceTest, DiagonalFactorGivesTheInverseSquares)
{
    G2OWrapperParams params;
    G2OWrapper wrapper(params, true);
    ASSERT_TRUE(wrapper.addVertex(absPose(0, 0.0, 0.0, 0.0), true, 0, 10));
    ASSERT_TRUE(wrapper.addVertex(absPose(0, 0.0, 0.0, 0.0), false, 1, 1));
    // The factor is the root of this information, 2, 4 and 5, and the covariance its inverse, 1/4,
    // 1/16 and 1/25.
    ASSERT_TRUE(wrapper.addEdge(Eigen::Vector3d::Zero(), diag3(4.0, 16.0, 25.0), 0, 1, 0, true));
    ASSERT_TRUE(wrapper.optimize(1));
    goc::graph::SparseMatrix r;
    ASSERT_TRUE(wrapper.computeSqrtMarginalInformation(0, &r));
    ASSERT_TRUE(Eigen::MatrixXd(r).isApprox(diag3(2.0, 4.0, 5.0)));
    Eigen::Matrix3d block;
    ASSERT_TRUE(getMarginalCovarianceBlock(wrapper, 0, block));
    EXPECT_TRUE(block.isApprox(diag3(0.25, 0.0625, 0.04), 1e-15)) << block;
    // Vertex 0 is fixed and adds no block, so one block is all there is and index 1 is refused.
    EXPECT_FALSE(getMarginalCovarianceBlock(wrapper, 1, block));
}

TEST(MarginalCovarianceTest, RecoveredEntriesMatchTheDenseInverseOnThePattern)
{
    G2OWrapperParams params;
    G2OWrapper wrapper(params, true);
    ASSERT_TRUE(wrapper.addVertex(absPose(0, 0.0, 0.0, 0.0), true, 0, 10));
    for (int i = 1; i <= 4; ++i) {
        ASSERT_TRUE(wrapper.addVertex(absPose(i, 1.1 * i, 0.1 * i, 0.2 * i), false, i, 1));
        ASSERT_TRUE(wrapper.addEdge(Eigen::Vector3d(1.0, 0.1, 0.2), diag3(10.0, 20.0, 50.0), i - 1, i, i, true));
    }
    ASSERT_TRUE(wrapper.optimize(3));
    goc::graph::SparseMatrix r;
    ASSERT_TRUE(wrapper.computeSqrtMarginalInformation(2, &r));
    const Eigen::MatrixXd dense = (Eigen::MatrixXd(r) * Eigen::MatrixXd(r).transpose()).inverse();
    // Index 2 covers three free vertices with three rows each.
    goc::graph::SparseMatrix sigma(9, 9);
    ASSERT_TRUE(recoverCovariance(wrapper, 2, sigma));
    // Only stored entries are compared, as the recovery fills just the pattern it needs. The small
    // absolute term keeps the tolerance above 0 for entries that are 0.
    for (int column = 0; column < sigma.outerSize(); ++column) {
        for (goc::graph::SparseMatrix::InnerIterator it(sigma, column); it; ++it) {
            EXPECT_NEAR(it.value(), dense(it.row(), it.col()), 1e-9 * std::abs(dense(it.row(), it.col())) + 1e-12);
        }
    }
    Eigen::Matrix3d block;
    ASSERT_TRUE(getMarginalCovarianceBlock(wrapper, 2, block));
    // The block for index 2 is the first one of the matrix.
    EXPECT_TRUE(block.isApprox(dense.topLeftCorner<3, 3>(), 1e-9));
}

TEST(MarginalCovarianceTest, AnEntryNeedsThoseItDependsOn)
{
    UpperFactorByRows u(2, 2);
    u.insert(0, 0) = 1.0;
    u.insert(0, 1) = 1.0;
    u.insert(1, 1) = 2.0;
    goc::graph::SparseMatrix sigma(2, 2);
    // (0, 0) depends on (0, 1), which is not there yet; the next call fails because column 2 is
    // outside the matrix.
    EXPECT_FALSE(computeCovarianceEntry(u, 0, 0, sigma));
    EXPECT_FALSE(computeCovarianceEntry(u, 0, 2, sigma));
    // Working from the last row upwards: (1, 1) is 1/4, (0, 1) is -1 * 0.25 = -0.25, and (0, 0) is
    // 1 + 0.25 = 1.25.
    ASSERT_TRUE(computeCovarianceEntry(u, 1, 1, sigma));
    ASSERT_TRUE(computeCovarianceEntry(u, 0, 1, sigma));
    ASSERT_TRUE(computeCovarianceEntry(u, 0, 0, sigma));
    const Eigen::Matrix2d dense = (Eigen::MatrixXd(u).transpose() * Eigen::MatrixXd(u)).inverse();
    // The full matrix is compared, so the entry for (0, 1) must have been written to (1, 0) too.
    EXPECT_TRUE(Eigen::MatrixXd(sigma).isApprox(dense, 1e-15));
}

}  // namespace
}  // namespace goc::lib
