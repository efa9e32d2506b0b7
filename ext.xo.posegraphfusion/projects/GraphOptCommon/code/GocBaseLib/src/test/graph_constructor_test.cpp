/*
 * Feeds hand-made absolute poses and odometry into a node-driven graph constructor and checks
 * which vertices, edges and truncation requests it hands to a maintainer that records them. A test
 * sets its parameters, calls build(), fills the input buffers and then runs one or more
 * construction cycles. The outcome is read from three places: the recording maintainer, the
 * constructor's own node grid, and the number of samples left in the buffers. Times are in
 * microseconds, so most expectations reduce to which multiples of the node interval, counted from
 * the first node, carry a vertex.
 */
#include "AngleWrap.h"
#include "NodeDrivenGraphConstructor.h"
#include "testsupport/PoseGraphBuilders.h"
#include "testsupport/RecordingConstructorMaintainer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace goc::lib {
namespace {

using goc::testsupport::absPose;
using goc::testsupport::diag3;
using goc::testsupport::odometry;
using goc::testsupport::RecordingConstructorMaintainer;

// The node spacing, 20 ms. It spans two of the 10 ms odometry samples, so an edge between
// neighbouring nodes has to join two samples.
constexpr std::int64_t kInterval = 20000;

class GraphConstructorTest : public testing::Test {
protected:
    // Replaces any earlier constructor, so buffers and node grid start empty; loops over cases
    // rely on that. The constructor gets the addresses of the fixture's members. A failed ASSERT
    // here leaves only this helper, not the calling test.
    void build()
    {
        constructor = std::make_unique<NodeDrivenGraphConstructor>(&maintainer, &params);
        ASSERT_TRUE(constructor->initialize());
    }

    // Runs one construction step over whatever is buffered. The result is false as long as no
    // first node can be made, as the test without a usable heading shows.
    bool cycle(std::uint64_t limit = 50, bool truncate = true)
    {
        std::int64_t interval = kInterval;
        return constructor->constructGraph(interval, limit, truncate);
    }

    void addPose(const goc::AbsPoseEstimate& pose, std::size_t source = 0)
    {
        ASSERT_TRUE(constructor->getAbsolutePoseBuffer()->addSample(source, pose));
    }

    /// 10 ms intervals of half a metre forward each, from begin to end.
    void addOdometry(std::int64_t begin, std::int64_t end)
    {
        // The interval starting at `end` is excluded, so 1000000 to 1100000 gives ten samples. An
        // `end` off the 10 ms raster would be overshot: 1045000 would still add the interval up to
        // 1050000. At half a metre per sample the vehicle moves 1 m per node interval, which the
        // expected x values count on.
        for (std::int64_t t = begin; t < end; t += 10000) {
            ASSERT_TRUE(constructor->getOdometryBuffer()->addSample(
                0, odometry(t, t + 10000, 0.5, 0.0, 0.0, diag3(0.01, 0.01, 0.001))));
        }
    }

    /// Nearest-node alignment, a first vertex at 1000000 and odometry from there to `end`.
    void startWithOdometryTo(std::int64_t end)
    {
        // The cycle runs before any odometry is buffered, so the first vertex comes from the pose
        // alone, at the origin. Later x values are then simply the odometry distance since
        // 1000000.
        params.globalPoseTimeAlignment = kNearestNode;
        build();
        addPose(absPose(1000000, 0.0, 0.0, 0.0));
        ASSERT_TRUE(cycle());
        addOdometry(1000000, end);
    }

    // Counts source 0 only. The cast is to a reference, so a buffer of another concrete type
    // throws std::bad_cast instead of giving a wrong count.
    std::size_t bufferedPoses() const
    {
        return dynamic_cast<AbsPoseBuffers&>(*constructor->getAbsolutePoseBuffer()).getBuffer(0)->size();
    }
    std::size_t bufferedOdometry() const
    {
        return dynamic_cast<OdometryBuffers&>(*constructor->getOdometryBuffer()).getBuffer(0)->size();
    }

    // Lists the grid's node times whether or not a node has a vertex. Callers compare the list
    // with an ascending grid and search it by bisection, so its order matters.
    std::vector<std::int64_t> nodeTimes() const
    {
        std::vector<std::int64_t> times;
        for (const auto& entry : constructor->getNodes().getSamples()) {
            times.push_back(entry.first);
        }
        return times;
    }

    NodeDrivenGraphConstructorParams params;
    RecordingConstructorMaintainer maintainer;
    // Declared after the parameters and the maintainer so that it is destroyed before them, as it
    // was given pointers to both.
    std::unique_ptr<NodeDrivenGraphConstructor> constructor;
};

// Both ends are included, unlike in addOdometry: grid(1000000, 1100000) has six times, one more
// than the five edges between them.
std::vector<std::int64_t> grid(std::int64_t first, std::int64_t last)
{
    std::vector<std::int64_t> times;
    for (std::int64_t t = first; t <= last; t += kInterval) {
        times.push_back(t);
    }
    return times;
}

// Neither way to a first heading is open: the poses carry none, and 2 m in 1 s is too slow to
// derive one from the motion. Three cycles in a row show that a failed attempt consumes nothing,
// so both poses and the ten odometry samples stay available for a later cycle.
TEST_F(GraphConstructorTest, WithoutAHeadingOrAFastPairNothingReachesTheMaintainer)
{
    build();
    const bool noHeading = false;
    addPose(absPose(1000000, 0.0, 0.0, 0.0, Eigen::Matrix3d::Identity(), noHeading));
    addPose(absPose(2000000, 2.0, 0.0, 0.0, Eigen::Matrix3d::Identity(), noHeading));  // 2 m/s
    addOdometry(1000000, 1100000);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(cycle());
    }
    EXPECT_TRUE(maintainer.vertexRequests.empty());
    EXPECT_TRUE(maintainer.truncations.empty());
    EXPECT_TRUE(constructor->getNodes().empty());
    EXPECT_EQ(bufferedPoses(), 2u);
    EXPECT_EQ(bufferedOdometry(), 10u);
}

// The limit itself qualifies: 2.8 m in 1 s gives a first node, 2.79 m does not.
TEST_F(GraphConstructorTest, AFirstNodeNeedsAPairOfAtLeast2point8MetresPerSecond)
{
    struct Case {
        double distance;
        bool qualifies;
    };
    for (const Case& c : {Case{2.8, true}, Case{2.79, false}}) {
        // Assigning a new value keeps the object's address, so the pointer held by the constructor
        // stays valid until build() replaces it.
        maintainer = RecordingConstructorMaintainer();
        build();
        addPose(absPose(1000000, 5.0, 0.0, 0.0, Eigen::Matrix3d::Identity(), false));
        addPose(absPose(2000000, 5.0, -c.distance, 0.0, Eigen::Matrix3d::Identity(), false));
        EXPECT_EQ(cycle(), c.qualifies) << c.distance;
        if (!c.qualifies) {
            EXPECT_TRUE(maintainer.vertexRequests.empty());
            continue;
        }
        // The first node sits in the middle of the pair, in time (1500000) and in place (half of
        // -2.8 is -1.4). Its heading is the direction of travel: straight along negative y is -90
        // degrees, expected as 1.5 pi because the angle is given as a positive value.
        ASSERT_EQ(maintainer.vertexTimes(), std::vector<std::int64_t>{1500000});
        const goc::AbsPoseEstimate& first = maintainer.vertices.at(1500000);
        EXPECT_DOUBLE_EQ(first.getX(), 5.0);
        EXPECT_DOUBLE_EQ(first.getY(), -1.4);
        EXPECT_DOUBLE_EQ(first.getTheta(), 1.5 * goc::kPi);
        EXPECT_TRUE(first.isHeadingValid());
    }
}

TEST_F(GraphConstructorTest, TheGridGrowsToTheFirstNodeTimeAfterTheDataAndTheWalkStartsBelowIt)
{
    params.globalPoseTimeAlignment = kNearestNode;
    build();
    addPose(absPose(1000000, 0.0, 0.0, 0.0));
    ASSERT_TRUE(cycle(50, false));  // truncation would drop the nodes before the first vertex
    // One node is added one interval before the first, hence 980000.
    EXPECT_EQ(nodeTimes(), grid(980000, 1000000));

    addPose(absPose(1030000, 30.0, 0.0, 0.0));  // halfway: to 1040000
    addPose(absPose(1095000, 95.0, 0.0, 0.0));  // nearest 1100000
    // Clears the requests but not the stored vertices, so the list checked below still contains
    // 1000000 while the loop over the requests sees the second cycle alone.
    maintainer.vertexRequests.clear();
    ASSERT_TRUE(cycle(50, false));
    EXPECT_EQ(nodeTimes(), grid(980000, 1100000));
    // Node 1020000 gets no vertex: no pose is nearest to it and there is no odometry to carry one
    // there.
    EXPECT_EQ(maintainer.vertexTimes(), (std::vector<std::int64_t>{1000000, 1040000, 1100000}));
    for (const goc::AbsPoseEstimate& request : maintainer.vertexRequests) {
        EXPECT_GE(request.getTimestamp(), 1020000);
    }
    ASSERT_EQ(maintainer.absolutePoses.size(), 3u);
    EXPECT_EQ(maintainer.absolutePoses[1].sourceId, 10);
    // The pose stamped 1095000 is handed over with the time of its node. Aligned poses are used up
    // in the cycle, so their buffer ends empty.
    EXPECT_EQ(maintainer.absolutePoses[2].pose.getTimestamp(), 1100000);
    EXPECT_TRUE(constructor->getAlignedAbsPoses().getBuffer(0)->empty());
}

// The backward extension is one interval and stops at positive times. From 50000 it reaches 30000;
// from 10000 it would reach -10000, so that node is left out.
TEST_F(GraphConstructorTest, NoNodeIsAddedBackwardsBelowTime1)
{
    struct Case {
        std::int64_t firstNode;
        std::vector<std::int64_t> nodes;
    };
    for (const Case& c : {Case{10000, {10000}}, Case{50000, {30000, 50000}}}) {
        maintainer = RecordingConstructorMaintainer();
        build();
        addPose(absPose(c.firstNode, 0.0, 0.0, 0.0));
        ASSERT_TRUE(cycle(50, false));
        EXPECT_EQ(nodeTimes(), c.nodes) << c.firstNode;
    }
}

TEST_F(GraphConstructorTest, ASampleFarFromTheGridGetsOnlyTheNodesNextToIt)
{
    // Ten days at 20 ms would be 43 million nodes; the grid keeps its times but leaves a gap.
    constexpr std::int64_t kTenDays = 864000000000;
    struct Case {
        std::int64_t farTime;
        std::int64_t firstNode;
    };
    // The far sample lies once after and once before the first node, so growth is limited in both
    // directions.
    for (const Case& c : {Case{1000000 + kTenDays, 1000000}, Case{1000000, 1000000 + kTenDays}}) {
        maintainer = RecordingConstructorMaintainer();
        params.globalPoseTimeAlignment = kNearestNode;
        build();
        addPose(absPose(c.firstNode, 0.0, 0.0, 0.0));
        ASSERT_TRUE(cycle(50, false));
        const std::size_t before = nodeTimes().size();
        addPose(absPose(c.farTime, 5.0, 0.0, 0.0));
        cycle(50, false);
        const std::vector<std::int64_t> times = nodeTimes();
        EXPECT_LE(times.size(), before + 2 * static_cast<std::size_t>(kMaxNodesPerExtension)) << c.farTime;
        // Ten days are exactly 43200000 intervals, so the far time is itself a grid time and must
        // be present. The remainder check below then proves that the nodes on both sides of the
        // gap share one raster; it also holds for negative differences, whose remainder is 0 as
        // well.
        EXPECT_TRUE(std::binary_search(times.begin(), times.end(), c.farTime)) << c.farTime;
        for (std::int64_t t : times) {
            EXPECT_EQ((t - c.firstNode) % kInterval, 0) << t;
        }
    }
}

// The first pose only sets the start. The second, at (50, 50), would pull the track away if it
// were used, yet the vertices stay on y = 5 and advance 1 m per node.
TEST_F(GraphConstructorTest, WithoutAlignmentVerticesComeFromOdometryAlone)
{
    params.globalPoseTimeAlignment = kNoAlignment;
    build();
    addPose(absPose(1000000, 10.0, 5.0, 0.0));
    addPose(absPose(1040000, 50.0, 50.0, 0.0));
    addOdometry(1000000, 1100000);
    ASSERT_TRUE(cycle());
    EXPECT_EQ(maintainer.vertexTimes(), grid(1000000, 1100000));
    for (int k = 0; k <= 5; ++k) {
        const goc::AbsPoseEstimate& vertex = maintainer.vertices.at(1000000 + kInterval * k);
        EXPECT_NEAR(vertex.getX(), 10.0 + k, 1e-9) << k;
        EXPECT_NEAR(vertex.getY(), 5.0, 1e-9) << k;
    }
    EXPECT_TRUE(maintainer.absolutePoses.empty());
    // Six vertices are linked by five edges, each joining two samples of 0.5 m into 1 m.
    ASSERT_EQ(maintainer.odometryEdges.size(), 5u);
    EXPECT_EQ(maintainer.odometryEdges[0].sourceId, 20);
    EXPECT_EQ(maintainer.odometryEdges[0].begin, 1000000);
    EXPECT_EQ(maintainer.odometryEdges[0].end, 1020000);
    EXPECT_NEAR(maintainer.odometryEdges[0].motion.getX(), 1.0, 1e-12);
    EXPECT_EQ(bufferedPoses(), 2u);  // left to the input window
}

// The age of a pose is measured within its own source, so a sample ten days ahead in source 1 must
// not make the poses of source 0 look outdated.
TEST_F(GraphConstructorTest, ASampleStampedFarAwayTrimsNoOtherSource)
{
    constexpr std::int64_t kTenDays = 864000000000;
    params.globalPoseSrcsCnt = 2;
    params.globalPoseTimeAlignment = kNoAlignment;
    build();
    addPose(absPose(1000000, 10.0, 5.0, 0.0));
    addPose(absPose(1040000, 11.0, 5.0, 0.0));
    addPose(absPose(1000000 + kTenDays, 50.0, 50.0, 0.0), 1);
    addOdometry(1000000, 1100000);
    ASSERT_TRUE(cycle(50, false));
    EXPECT_EQ(bufferedPoses(), 2u);  // still within their own source's window
    const auto& poses = dynamic_cast<AbsPoseBuffers&>(*constructor->getAbsolutePoseBuffer());
    EXPECT_EQ(poses.getBuffer(1)->size(), 1u);

    // Their own source's window still trims them.
    addPose(absPose(1000000 + 20000000, 12.0, 5.0, 0.0));
    // The two older poses are now 20 s and 19.96 s behind the newest of their source, so both fall
    // out of its window and one remains.
    cycle(50, false);
    EXPECT_EQ(bufferedPoses(), 1u);
}

// With no odometry source the buffer object still exists but refuses samples. The poses are
// stamped exactly on node times, so each gives the vertex of its node unchanged: 0, 2 and 4 m.
TEST_F(GraphConstructorTest, WithoutOdometrySourcesEveryVertexIsAFusedAbsolutePose)
{
    params.odometrySrcsCnt = 0;
    params.globalPoseTimeAlignment = kNearestNode;
    build();
    EXPECT_EQ(constructor->getNumOdometrySources(), 0u);
    EXPECT_FALSE(constructor->getOdometryBuffer()->addSample(0, odometry(1000000, 1010000, 1.0, 0.0, 0.0)));
    for (int k = 0; k < 3; ++k) {
        addPose(absPose(1000000 + kInterval * k, 2.0 * k, 0.0, 0.0));
    }
    ASSERT_TRUE(cycle());
    EXPECT_EQ(maintainer.vertexTimes(), grid(1000000, 1040000));
    EXPECT_DOUBLE_EQ(maintainer.vertices.at(1040000).getX(), 4.0);
    EXPECT_TRUE(maintainer.odometryEdges.empty());
    EXPECT_EQ(maintainer.absolutePoses.size(), 3u);
}

TEST_F(GraphConstructorTest, TruncationDropsTheNodesBeforeTheOldestVertexLeft)
{
    params.globalPoseTimeAlignment = kNoAlignment;
    struct Case {
        std::uint64_t limit;
        std::vector<std::int64_t> nodes;
    };
    // Limit 0 leaves the maintainer without optimizable vertices: the oldest time stays 0.
    for (const Case& c : {Case{0, grid(980000, 1100000)}, Case{3, grid(1060000, 1100000)}}) {
        maintainer = RecordingConstructorMaintainer();
        build();
        addPose(absPose(1000000, 0.0, 0.0, 0.0));
        addOdometry(1000000, 1100000);
        ASSERT_TRUE(cycle(c.limit, true));
        EXPECT_EQ(maintainer.truncations, std::vector<std::uint64_t>{c.limit});
        EXPECT_EQ(nodeTimes(), c.nodes) << c.limit;
    }
    // With truncation switched off the limit of 3 is not passed on at all.
    maintainer = RecordingConstructorMaintainer();
    build();
    addPose(absPose(1000000, 0.0, 0.0, 0.0));
    ASSERT_TRUE(cycle(3, false));
    EXPECT_TRUE(maintainer.truncations.empty());
}

// Odometry older than the first vertex is applied in reverse: from x = 100 at 1100000 the vertices
// step back 1 m per node to 95 at 1000000. Edges are created in that backward order, but each
// still runs from the earlier to the later time.
TEST_F(GraphConstructorTest, ALaterFirstNodeIsBackFilledAlongTheOdometry)
{
    params.globalPoseTimeAlignment = kNoAlignment;
    build();
    addPose(absPose(1100000, 100.0, 0.0, 0.0));
    addOdometry(1000000, 1100000);
    ASSERT_TRUE(cycle());
    EXPECT_EQ(maintainer.vertexTimes(), grid(1000000, 1100000));
    for (int k = 0; k < 5; ++k) {
        EXPECT_NEAR(maintainer.vertices.at(1000000 + kInterval * k).getX(), 95.0 + k, 1e-9) << k;
    }
    ASSERT_EQ(maintainer.odometryEdges.size(), 5u);
    EXPECT_EQ(maintainer.odometryEdges.front().begin, 1080000);  // from the youngest backwards
    EXPECT_EQ(maintainer.odometryEdges.back().begin, 1000000);
    EXPECT_EQ(maintainer.odometryEdges.back().end, 1020000);
}

// Carrying a vertex on along the odometry needs the pose of the vertex before it. With that
// hidden, 1020000 falls back to its absolute pose, and 1040000 gets nothing although the odometry
// reaches it.
TEST_F(GraphConstructorTest, AVertexWhosePoseIsUnavailableGivesNoOdometryPose)
{
    params.globalPoseTimeAlignment = kNearestNode;
    build();
    addPose(absPose(1000000, 0.0, 0.0, 0.0));
    ASSERT_TRUE(cycle());
    maintainer.hidePoses = true;
    addOdometry(1000000, 1040000);
    addPose(absPose(1020000, 7.0, 0.0, 0.0));
    ASSERT_TRUE(cycle());
    EXPECT_EQ(maintainer.vertexTimes(), (std::vector<std::int64_t>{1000000, 1020000}));
    EXPECT_DOUBLE_EQ(maintainer.vertices.at(1020000).getX(), 7.0);  // the absolute pose, not the odometry's 1.0
}

// A position stamped on arrival can reach the buffer before the odometry sample of the same moment:
// its nearest node then lies just after the odometry. A vertex made there from the position alone
// would have no odometry edge and float with the position's noise; the node waits for the odometry
// that is due within one and a half of its periods, and gets its vertex and both edges with it.
TEST_F(GraphConstructorTest, ANodeJustAfterTheOdometryWaitsForItsOdometry)
{
    // The odometry covers node 1020000 but ends halfway to 1040000. That node is 10 ms past the
    // last sample, inside the 15 ms that one and a half periods of 10 ms allow.
    startWithOdometryTo(1030000);
    addPose(absPose(1035000, 7.0, 0.0, 0.0));  // nearest node 1040000, 5 ms after the odometry
    cycle();
    EXPECT_EQ(maintainer.vertexTimes(), (std::vector<std::int64_t>{1000000, 1020000}));
    EXPECT_FALSE(constructor->getNodes().getSamples().at(1040000).hasVertex);

    // The waiting position must have survived the first cycle: the node now starts from the
    // odometry, four samples of 0.5 m or x = 2, while the position at 7 still arrives as an
    // absolute pose.
    addOdometry(1030000, 1060000);
    ASSERT_TRUE(cycle());
    ASSERT_EQ(maintainer.vertices.count(1040000), 1u);
    EXPECT_NEAR(maintainer.vertices.at(1040000).getX(), 2.0, 1e-9) << "carried on along the odometry";
    EXPECT_TRUE(std::any_of(maintainer.odometryEdges.begin(), maintainer.odometryEdges.end(),
                            [](const auto& e) { return e.begin == 1020000 && e.end == 1040000; }));
    EXPECT_TRUE(std::any_of(maintainer.absolutePoses.begin(), maintainer.absolutePoses.end(),
                            [](const auto& p) { return p.pose.getTimestamp() == 1040000; }));
}

// Odometry that has stopped keeps no node waiting: past one and a half of its periods the
// positions give the vertices again.
TEST_F(GraphConstructorTest, ANodeFarPastTheLastOdometryTakesItsVertexFromThePosition)
{
    // Node 1200000 is 170 ms past the last odometry, far beyond the 15 ms of waiting.
    startWithOdometryTo(1030000);
    addPose(absPose(1200000, 9.0, 0.0, 0.0));
    ASSERT_TRUE(cycle(50, false));
    ASSERT_EQ(maintainer.vertices.count(1200000), 1u);
    EXPECT_DOUBLE_EQ(maintainer.vertices.at(1200000).getX(), 9.0);
}

TEST_F(GraphConstructorTest, ARefusedVertexLeavesItsNodeWithoutOne)
{
    params.globalPoseTimeAlignment = kNoAlignment;
    build();
    addPose(absPose(1000000, 0.0, 0.0, 0.0));
    maintainer.refusedTimes = {1040000};
    addOdometry(1000000, 1080000);
    ASSERT_TRUE(cycle());
    // 1040000 is refused; 1060000 has no vertex before it to carry on from, and 1080000 neither.
    EXPECT_EQ(maintainer.vertexTimes(), (std::vector<std::int64_t>{1000000, 1020000}));
    EXPECT_FALSE(constructor->getNodes().getSamples().at(1040000).hasVertex);
}

// No cycle is run, so the figures come from the input buffers alone: five samples of 10 ms each,
// hence 100 Hz.
TEST_F(GraphConstructorTest, StatisticsReportSampleCountsAndFrequencies)
{
    build();
    addOdometry(1000000, 1050000);
    LibInfo info;
    info.setNumOfOdometrySources(1);
    info.setNumOfAbsSources(1);
    EXPECT_TRUE(constructor->updateLibInfo(info));
    std::uint64_t count = 0;
    double frequency = 0.0;
    ASSERT_TRUE(info.getOdometrySrcSampleCount(0, count));
    ASSERT_TRUE(info.getOdometrySrcFrequency_Hz(0, frequency));
    EXPECT_EQ(count, 5u);
    EXPECT_DOUBLE_EQ(frequency, 100.0);
}

TEST_F(GraphConstructorTest, WindowsMustBePositive)
{
    struct Case {
        double odometryWindow;
        double poseWindow;
        std::int32_t odometrySources;
        bool valid;
    };
    // NaN needs its own case because every ordered comparison with it is false, so a plain test
    // for zero or less would let it pass. A negative source count is refused, whereas zero is
    // accepted elsewhere in these tests.
    const Case cases[] = {{10.0, 10.0, 1, true}, {0.0, 10.0, 1, false}, {10.0, -1.0, 1, false},
                          {std::nan(""), 10.0, 1, false}, {10.0, 10.0, -1, false}};
    for (const Case& c : cases) {
        params.maxOdometrySampleAge_s = c.odometryWindow;
        params.maxGlobalPoseSampleAge_s = c.poseWindow;
        params.odometrySrcsCnt = c.odometrySources;
        // Built directly, since build() asserts that initialization succeeds.
        NodeDrivenGraphConstructor candidate(&maintainer, &params);
        EXPECT_EQ(candidate.initialize(), c.valid) << c.odometryWindow << " " << c.poseWindow;
    }
}

}  // namespace
}  // namespace goc::lib
