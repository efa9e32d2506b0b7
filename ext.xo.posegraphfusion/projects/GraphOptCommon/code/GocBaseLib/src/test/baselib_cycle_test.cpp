/*
 * Takes the fusion library through whole cycles: samples go in, one update builds and optimises
 * the graph, then the statistics, the vertex limit or an estimate are read back. Two fixtures
 * supply graphs whose vertices sit exactly at given poses, so the expected results can be worked
 * out by hand. Each fixture hands the library the address of its parameters, and tests change a
 * parameter between two calls to see the next call follow it. A graph must exist before a cycle
 * can succeed, so building one starts with reset().
 */
#include "BangBangControlLoop.h"
#include "GocBaseLib.h"
#include "testsupport/CapturedLog.h"
#include "testsupport/InspectableBaseLib.h"
#include "testsupport/PoseGraphBuilders.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace goc::lib {
namespace {

using goc::testsupport::absPose;
using goc::testsupport::CapturedLog;
using goc::testsupport::diag3;
using goc::testsupport::InspectableBaseLib;

constexpr std::int64_t kStart = 1000000;

/// Parameters for graphs made of absolute poses alone: every pose at its node, no odometry.
BaseLibParams absolutePosesOnly(std::int64_t nodeInterval = 20000)
{
    BaseLibParams params;
    params.odometrySrcsCnt = 0;
    params.globalPoseTimeAlignment = 2;
    params.intervalLengthOptimVertices_us = nodeInterval;
    return params;
}

class BaseLibCycleTest : public testing::Test {
protected:
    void TearDown() override { lib.destroyGraph(); }

    /// A graph of `count` optimizable vertices, each held by an absolute pose.
    void buildGraph(int count)
    {
        ASSERT_TRUE(lib.reset());
        for (int k = 0; k < count; ++k) {
            // The stamps are exactly one node interval apart, so every pose falls on a node of its
            // own: five poses at 20000 us run from 1000000 to 1080000 and give five vertices.
            ASSERT_TRUE(lib.addGlobalPose(absPose(kStart + params.intervalLengthOptimVertices_us * k, k, 0.0, 0.0,
                                                  diag3(0.1, 0.1, 0.01)),
                                          0));
        }
        ASSERT_TRUE(lib.updatePoseAndVelocityGraph());
    }

    void attachApplicationController()
    {
        lib.setTimingController(
            std::make_shared<TimingController>(std::make_shared<goc::misc::BangBangControlLoop>(0.0, 0.1, 0.5)));
    }

    // Must stay above lib: members are built in the order of their declaration, and lib receives
    // this address. Later changes to params are seen by lib without building it anew.
    BaseLibParams params = absolutePosesOnly();
    InspectableBaseLib lib{&params};
};

TEST_F(BaseLibCycleTest, WithoutAGraphTheCycleFailsAndWritesNoStatistics)
{
    CapturedLog log(5);
    EXPECT_FALSE(lib.updatePoseAndVelocityGraph());
    EXPECT_EQ(log.lines, (std::vector<std::string>{"[updatePoseAndVelocityGraph] The graph could not be build up.",
                                                   "[updatePoseAndVelocityGraph]  The graph could not be optimized."}));
    EXPECT_EQ(lib.getLibInfo().getOptimizationDuration(), 0);
    EXPECT_EQ(lib.getLibInfo().getError2AfterOpt(), 0.0);
    // Without a graph the values handed in are dropped: the estimation duration stays 0 rather
    // than becoming 6.
    lib.updateStatistics(5, 6, 1.0, 2.0);
    EXPECT_EQ(lib.getLibInfo().getEstimationDuration(), 0);
}

TEST_F(BaseLibCycleTest, TheCycleBuildsOptimisesAndRecordsTheStatistics)
{
    buildGraph(5);
    lib.updateStatistics();
    const LibInfo info = lib.getLibInfo();
    EXPECT_EQ(info.getOptimizableVerticesCount(), 5u);
    EXPECT_EQ(info.getMaxNumOptimizableVertices(), 50u);
    // One edge for each absolute pose; with no odometry source nothing links neighbouring
    // vertices. Each pose also brings a fixed vertex, hence the count of 5 below.
    EXPECT_EQ(info.getNumOfEdgesInGraph(), 5u);
    std::uint64_t fixed = 0;
    ASSERT_TRUE(info.getNumOfAbsVerticesOfAbsSrc(0, fixed));
    EXPECT_EQ(fixed, 5u);
    EXPECT_NEAR(info.getError2AfterOpt(), 0.0, 1e-12);
}

TEST_F(BaseLibCycleTest, TheTimingControllerFollowsTheProcessorTimeOfTheCycle)
{
    // The duration is in microseconds and the target in milliseconds: 35000 is 35 ms, while 10 is
    // 0.01 ms and so below the target of 0.02 ms.
    struct Case {
        int vertices;
        std::uint64_t estimation_us;
        double target_ms;
        std::uint64_t maximumAfterReset;
        std::uint64_t maximumLater;
        std::uint64_t expected;
    };
    const Case cases[] = {
        {50, 35000, 0.02, 50, 50, 25},  // 35 ms against 0.02 ms: down by half
        {15, 35000, 0.02, 50, 50, 10},  // 15 - 7 = 8, never below 10
        {50, 10, 0.02, 50, 50, 50},     // 50 + 5, capped at the maximum
        {50, 10, 0.02, 50, 60, 55},     // 50 + 5 below a raised maximum
        {30, 10, 0.02, 50, 50, 50},     // the graph has not filled up and the cycle is fast: unchanged
    };
    for (const Case& c : cases) {
        // Has to be set before the graph is built, because reset() takes the starting vertex limit
        // from it.
        params.maxNumOptimizableVerticesUserDefined = c.maximumAfterReset;
        attachApplicationController();
        buildGraph(c.vertices);
        // Changing the maximum only now leaves the limit at 50 and moves just the cap, which lets
        // the fourth case reach 55.
        params.maxNumOptimizableVerticesUserDefined = c.maximumLater;
        params.timingControllerTarget = c.target_ms;
        // Fixed durations take the place of measured ones, so the outcome does not depend on the
        // speed of the machine.
        lib.updateStatistics(0, c.estimation_us, 0.0, 0.0);
        lib.updateVertexLimit();
        EXPECT_EQ(lib.getCurrentVertexLimit(), c.expected) << c.vertices << " vertices, " << c.estimation_us << " us";
        lib.destroyGraph();
    }
}

TEST_F(BaseLibCycleTest, WithoutATimingControllerTheLimitIsTheMaximumAfterEveryUpdate)
{
    buildGraph(3);
    params.timingControllerTarget = 0.0;
    // Lifts the limit to the largest 64-bit value first, so the 50 read below can only come from
    // the update.
    lib.removeVertexLimit();
    lib.updateStatistics();
    EXPECT_EQ(lib.getCurrentVertexLimit(), 50u);
    params.maxNumOptimizableVerticesUserDefined = 20;
    lib.updateStatistics();
    EXPECT_EQ(lib.getCurrentVertexLimit(), 20u);
}

TEST_F(BaseLibCycleTest, TheVertexLimitTruncatesTheNextCycle)
{
    params.maxNumOptimizableVerticesUserDefined = 4;
    // Ten poses are offered, but reset() has taken over the limit of 4, so the cycle stops at four
    // vertices.
    buildGraph(10);
    lib.updateStatistics();
    EXPECT_EQ(lib.getLibInfo().getOptimizableVerticesCount(), 4u);
}

std::string readFile(const std::string& path)
{
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(BaseLibStatisticsFile, HeaderAndLinesCarryEverySourceColumn)
{
    BaseLibParams params;
    InspectableBaseLib lib(&params);
    ASSERT_TRUE(lib.reset());
    goc::OdometryEstimate odometry;
    // Samples 10 ms apart give the 100 Hz in the file. The first only sets the reference time, so
    // three samples leave two intervals in the buffer.
    for (std::int64_t t : {1000000, 1010000, 1020000}) {
        odometry.setTimestamp(t);
        ASSERT_TRUE(lib.addOdometry(odometry, 0));
    }
    ASSERT_TRUE(lib.addGlobalPose(absPose(1000000, 0.0, 0.0, 0.0), 0));
    ASSERT_TRUE(lib.addGlobalPose(absPose(2000000, 0.0, 0.0, 0.0), 0));
    {
        CapturedLog quiet(-1);  // an empty graph refuses its vertex count of 0
        lib.updateStatistics(1500, 2500, 0.5, 0.25);
    }
    const std::string path = testing::TempDir() + "baselib_statistics.csv";
    EXPECT_FALSE(lib.writeStatisticsLine(1));
    ASSERT_TRUE(lib.openStatisticsFile(path));
    EXPECT_TRUE(lib.writeStatisticsLine(42));
    EXPECT_TRUE(lib.writeStatisticsLine(43));
    EXPECT_TRUE(lib.closeStatisticsFile());
    const std::string header =
        "Time,OptimizationDuration_ms,EstimationDuration_ms,MaxNumOptimizableVertices,OptimizableVerticesCount,"
        "EdgesCount,Error2BeforeOpt,Error2AfterOpt,OdoSrc0BufferCount,OdoSrc0Frequency_Hz,"
        "OdoSrc0RobustificationRate,AbsSrc0BufferCount,AbsSrc0Frequency_Hz,AbsSrc0RobustificationRate,"
        "FixedVertFromAbsSrc0,\n";
    // What follows the time: both durations, the maximum of 50, no vertices or edges, the two
    // errors, then 2 intervals at 100 Hz for odometry and 2 poses at 1 Hz without a fixed vertex
    // for the absolute source. Each line ends in a comma, as the header does.
    const std::string values = ",1500,2500,50,0,0,0.5,0.25,2,100,-1,2,1,-1,0,\n";
    EXPECT_EQ(readFile(path), header + "42" + values + "43" + values);
    ASSERT_TRUE(lib.openStatisticsFile(path));  // reopening truncates and writes the header again
    EXPECT_TRUE(lib.writeStatisticsLine(44));
    lib.closeStatisticsFile();
    EXPECT_EQ(readFile(path), header + "44" + values);
    std::remove(path.c_str());
    lib.destroyGraph();
}

class BaseLibEstimationTest : public testing::Test {
protected:
    void TearDown() override { lib.destroyGraph(); }

    /// Optimizable vertices exactly at the given poses, 100 ms apart.
    void buildGraph(const std::vector<Eigen::Vector3d>& poses)
    {
        ASSERT_TRUE(lib.reset());
        for (std::size_t k = 0; k < poses.size(); ++k) {
            // 100000 us is also the node interval set for this fixture, so each pose gets its own
            // vertex.
            ASSERT_TRUE(lib.addGlobalPose(absPose(kStart + 100000 * static_cast<std::int64_t>(k), poses[k].x(),
                                                  poses[k].y(), poses[k].z(), diag3(0.01, 0.01, 0.001)),
                                          0));
        }
        ASSERT_TRUE(lib.updatePoseAndVelocityGraph());
    }

    BaseLibParams params = absolutePosesOnly(100000);
    InspectableBaseLib lib{&params};
    goc::AbsPoseEstimate pose;
    goc::VelocityEstimate velocity;
};

TEST_F(BaseLibEstimationTest, ATimeOfInterestMustBeAbove0)
{
    buildGraph({{0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}});
    CapturedLog log(2);
    std::int64_t t = 0;
    EXPECT_FALSE(lib.estimatePoseAndVelocity(t, pose, velocity));
    ASSERT_EQ(log.records.size(), 1u);
    EXPECT_EQ(log.records[0].text,
              "[estimatePoseAndVelocity] the given time of interest is invalid, aborting. (time of interest: 0)");
    EXPECT_EQ(log.records[0].level, 2);
    EXPECT_EQ(log.records[0].line, 175);
    EXPECT_FALSE(lib.estimatePoseAndVelocityFor(t, pose, velocity));
    EXPECT_EQ(log.lines.back(),
              "[estimatePoseAndVelocityFor] the given time of interest is invalid, aborting. (time of interest: 0)");
    t = 1;
    lib.estimatePoseAndVelocity(t, pose, velocity);
    EXPECT_EQ(log.records.size(), 2u);  // no further invalid-time line
}

TEST_F(BaseLibEstimationTest, AfterTheYoungestVertexThePoseMovesAlongTheVelocity)
{
    const double north = goc::kPi / 2.0;
    buildGraph({{0.0, 0.0, north}, {0.0, 1.0, north}});
    struct Case {
        bool extrapolate;
        std::int64_t poseTime;
        double y;
    };
    // The time asked for lies 0.5 s after the youngest vertex. One metre in 0.1 s makes 10 m/s, so
    // extrapolation gives y = 1 + 10 * 0.5 = 6; without it the youngest vertex comes out with its
    // own stamp.
    for (const Case& c : {Case{true, kStart + 600000, 6.0}, Case{false, kStart + 100000, 1.0}}) {
        params.extrapolateWithVelocity = c.extrapolate;
        std::int64_t t = kStart + 600000;
        ASSERT_TRUE(lib.estimatePoseAndVelocity(t, pose, velocity));
        // The motion runs along world y, yet the velocity is forward x: it is given in the frame
        // of the vehicle, which faces that way.
        EXPECT_NEAR(velocity.getX(), 10.0, 1e-6);
        EXPECT_NEAR(velocity.getY(), 0.0, 1e-6);
        EXPECT_NEAR(velocity.getTheta(), 0.0, 1e-6);
        EXPECT_EQ(velocity.getTimestamp(), t);
        EXPECT_EQ(velocity.getCovariance(), Eigen::Matrix3d::Identity());
        EXPECT_EQ(pose.getTimestamp(), c.poseTime);
        EXPECT_NEAR(pose.getX(), 0.0, 1e-6);
        EXPECT_NEAR(pose.getY(), c.y, 1e-6);
    }
    // Measured times vary from run to run, so only their order is checked.
    EXPECT_GE(lib.getLibInfo().getEstimationDuration(), lib.getLibInfo().getOptimizationDuration());
}

TEST_F(BaseLibEstimationTest, HeadingsEitherSideOfNorthInterpolateThrough0)
{
    buildGraph({{0.0, 0.0, 0.1}, {1.0, 0.0, 6.2}});
    std::int64_t t = kStart + 50000;
    ASSERT_TRUE(lib.estimatePoseAndVelocity(t, pose, velocity));
    // 6.2 is -0.0832 the short way round, and the middle between that and 0.1 is 0.0084. A plain
    // mean would be 3.15, facing the opposite way.
    EXPECT_NEAR(pose.getTheta(), 0.0084, 1e-4);
    EXPECT_NEAR(pose.getX(), 0.5, 1e-6);
    EXPECT_TRUE(pose.isHeadingValid());
    EXPECT_EQ(pose.getTimestamp(), t);
}

TEST_F(BaseLibEstimationTest, OneVertexGivesNoEstimateAfterIt)
{
    buildGraph({{3.0, 4.0, 0.5}});
    CapturedLog log(5);
    std::int64_t t = kStart + 100000;
    // A velocity needs two vertices, so the call fails even though a pose is there.
    EXPECT_FALSE(lib.estimatePoseAndVelocity(t, pose, velocity));
    EXPECT_EQ(log.lines.back(), "[estimatePoseAndVelocity]  Estimation failed of pose and velocity for 1100000.");
}

TEST_F(BaseLibEstimationTest, TheOneCallFormUpdatesEstimatesAndRecords)
{
    ASSERT_TRUE(lib.reset());
    ASSERT_TRUE(lib.addGlobalPose(absPose(kStart, 0.0, 0.0, 0.0, diag3(0.01, 0.01, 0.001)), 0));
    ASSERT_TRUE(lib.addGlobalPose(absPose(kStart + 100000, 1.0, 0.0, 0.0, diag3(0.01, 0.01, 0.001)), 0));
    std::int64_t t = kStart + 50000;
    // No update is called beforehand and no statistics afterwards: this one call does the cycle,
    // the estimate and the recording.
    ASSERT_TRUE(lib.estimatePoseAndVelocityFor(t, pose, velocity));
    EXPECT_NEAR(pose.getX(), 0.5, 1e-6);
    EXPECT_EQ(lib.getLibInfo().getOptimizableVerticesCount(), 2u);
}

}  // namespace
}  // namespace goc::lib
