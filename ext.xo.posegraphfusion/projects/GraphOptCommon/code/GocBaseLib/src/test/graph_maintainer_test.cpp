/*
 * Checks how GraphMaintainer changes its graph: adding vertices, ties and odometry edges, refusing
 * bad input, and removing vertices. Two records have to stay in step, namely the maintainer's maps
 * from time and source to an id, and the optimiser's own vertices and edges. Many tests therefore
 * provoke a refusal and then look at both. Refusals are identified by their log text, which is
 * compared literally. Vertices must exist before the edges that join them, and an edge is filed
 * under its begin time.
 */
#include "GraphMaintainer.h"
#include "customgraphelements/ZavPoseVertex.h"
#include "customgraphelements/ZavPositionVertex.h"
#include "graph/EdgePointXYSE2.h"
#include "graph/EdgeSE2.h"
#include "testsupport/CapturedLog.h"
#include "testsupport/PoseGraphBuilders.h"

#include <gtest/gtest.h>

#include <sstream>

namespace goc::lib {
namespace {

namespace cge = goc::customgraphelements;
using goc::testsupport::absPose;
using goc::testsupport::CapturedLog;
using goc::testsupport::diag3;
using goc::testsupport::odometry;

class GraphMaintainerTest : public ::testing::Test {
protected:
    // Follows both records: time and source give an edge id in the maintainer's map, and the id
    // gives the edge in the optimiser's index. A miss at either stage returns null, so a null
    // result does not tell which record lacks the edge. The pointer is borrowed from the graph and
    // must not be used after the edge is removed.
    const goc::graph::Edge* edgeFiledAt(std::int64_t t, std::int32_t source) const
    {
        const auto& edges = maintainer.getEdgesAtTimestamp();
        const auto entry = edges.find(t);
        if (entry == edges.end() || entry->second.count(source) == 0) {
            return nullptr;
        }
        const auto& index = maintainer.getOptimizer().getEdgesById();
        const auto edge = index.find(entry->second.at(source));
        return edge == index.end() ? nullptr : edge->second;
    }
    // Yields null for an id that is not in the graph; the tests use this to show that a vertex is
    // gone.
    const goc::graph::Vertex* vertex(std::int32_t id) const
    {
        return maintainer.getOptimizer().getOptimizer().vertex(id);
    }

    GraphMaintainerParams params;
    // Declared after params because members are initialised in declaration order and this one is
    // built from params.
    GraphMaintainer maintainer{params};
};

TEST_F(GraphMaintainerTest, AbsolutePoseNeedsAVertexAtItsTimeAndAnOptimizableOneForItsTie)
{
    // No vertex exists at 100 yet. An absolute pose does not create its own node, so it is refused
    // and neither record changes.
    EXPECT_FALSE(maintainer.addAbsolutePose(absPose(100, 1.0, 2.0, 0.0), 10));
    EXPECT_EQ(maintainer.getOptimizer().vertexCount(), 0U);
    EXPECT_TRUE(maintainer.getVerticesAtTimestamp().empty());

    // A time stamp that holds a fixed vertex but no optimizable one.
    std::int32_t node = -1;
    ASSERT_TRUE(maintainer.addOptimizableVertex(absPose(100, 1.0, 2.0, 0.0), node));
    ASSERT_TRUE(maintainer.addAbsolutePose(absPose(100, 1.0, 2.0, 0.0), 10));
    // Removes only the optimizable vertex (source 1). The fixed one from source 10 stays, which
    // keeps the entry for time 100 alive.
    ASSERT_TRUE(maintainer.removeVertexAndConnectedEdges(node));
    ASSERT_EQ(maintainer.getVerticesAtTimestamp().at(100).count(1), 0U);
    const std::size_t verticesBefore = maintainer.getOptimizer().vertexCount();

    const CapturedLog log;
    std::int32_t added = -1;
    EXPECT_FALSE(maintainer.addAbsolutePose(absPose(100, 1.0, 2.0, 0.0), 11, added));
    // The refusal comes from the edge step, so the fixed vertex meant for source 11 must not
    // survive it. The id lookup, the vertex count and the map are all checked for a leftover.
    EXPECT_TRUE(log.contains("[addEdge] can not add edge because no optimizable vertex exists at time 100."));
    EXPECT_EQ(vertex(added), nullptr);
    EXPECT_EQ(maintainer.getOptimizer().vertexCount(), verticesBefore);
    EXPECT_EQ(maintainer.getVerticesAtTimestamp().at(100).count(11), 0U);
    EXPECT_EQ(maintainer.getVerticesAtTimestamp().at(100).count(10), 1U);
}

TEST_F(GraphMaintainerTest, AbsolutePoseWithoutHeadingIsAPositionTiedByAPositionEdge)
{
    ASSERT_TRUE(maintainer.addOptimizableVertex(absPose(100, 0.0, 0.0, 0.0)));
    ASSERT_TRUE(maintainer.addOptimizableVertex(absPose(200, 1.0, 0.0, 0.0)));
    std::int32_t position = -1;
    std::int32_t pose = -1;
    // Both poses carry the same variances and differ in the heading flag, which decides between a
    // position vertex and a pose vertex.
    ASSERT_TRUE(maintainer.addAbsolutePose(absPose(100, 0.5, 0.5, 1.0, diag3(2.0, 4.0, 8.0), false), 10, position));
    ASSERT_TRUE(maintainer.addAbsolutePose(absPose(200, 1.5, 0.5, 1.0, diag3(2.0, 4.0, 8.0), true), 10, pose));

    const auto* positionVertex = dynamic_cast<const cge::ZavPositionVertex*>(vertex(position));
    ASSERT_NE(positionVertex, nullptr);
    EXPECT_TRUE(positionVertex->fixed());
    const auto* positionEdge = dynamic_cast<const goc::graph::EdgePointXYSE2*>(edgeFiledAt(100, 10));
    ASSERT_NE(positionEdge, nullptr);
    // Information is the inverse of the variances: 1/2 and 1/4. The heading variance of 8 has no
    // place in a two-dimensional edge.
    EXPECT_EQ(positionEdge->information(), Eigen::Vector2d(0.5, 0.25).asDiagonal().toDenseMatrix());

    const auto* poseVertex = dynamic_cast<const cge::ZavPoseVertex*>(vertex(pose));
    ASSERT_NE(poseVertex, nullptr);
    EXPECT_TRUE(poseVertex->fixed());
    EXPECT_EQ(poseVertex->kind, cge::kOtherPoseVertex);
    const auto* poseEdge = dynamic_cast<const goc::graph::EdgeSE2*>(edgeFiledAt(200, 10));
    ASSERT_NE(poseEdge, nullptr);
    // A zero measurement means that the tie pulls the node onto the fixed pose itself. The pose's
    // coordinates live in the fixed vertex and not in the edge.
    EXPECT_EQ(poseEdge->measurement().toVector(), Eigen::Vector3d::Zero());
    // 1/2, 1/4 and 1/8 are exact in binary, so the comparison needs no tolerance.
    EXPECT_EQ(poseEdge->information(), diag3(0.5, 0.25, 0.125));
    // The fixed vertex is the edge's first end; swapping the ends would reverse the meaning of a
    // measurement.
    EXPECT_EQ(poseEdge->vertex(0), poseVertex);
}

// One call of addEdge whose first time is fixed at 100. `line` is the only log line expected, or
// null when the log is not checked.
struct EdgeArgumentsCase {
    std::int32_t source;
    std::int64_t second;
    bool accepted;
    const char* line;
};

TEST_F(GraphMaintainerTest, EdgeSourceMustFitItsTimes)
{
    ASSERT_TRUE(maintainer.addOptimizableVertex(absPose(100, 0.0, 0.0, 0.0)));
    ASSERT_TRUE(maintainer.addOptimizableVertex(absPose(200, 1.0, 0.0, 0.0)));
    std::int32_t prior = -1;
    // Gives source 2 a fixed vertex at 100, so that the first case has something to tie to the
    // optimizable vertex there.
    ASSERT_TRUE(maintainer.addVertex(absPose(100, 0.0, 0.0, 0.0), true, 2, prior));
    // Equal times call for an absolute source, so 2 passes and 25 fails. Different times call for
    // an odometry source, so 21 passes and 12 fails.
    const EdgeArgumentsCase cases[] = {
        {2, 100, true, nullptr},
        {25, 100, false,
         "[addEdge] invalid arguments: identical timestamps, but source ID is not an absolute source's ID."},
        {12, 200, false,
         "[addEdge] invalid arguments: different timestamps, but source ID is not an odometry source's ID."},
        {21, 200, true, nullptr},
    };
    for (const EdgeArgumentsCase& c : cases) {
        SCOPED_TRACE(c.source);
        // Created anew for each case, so the comparison of the whole list sees only the lines of
        // this call.
        const CapturedLog log;
        EXPECT_EQ(maintainer.addEdge(absPose(-1, 0.0, 0.0, 0.0), c.source, 100, c.second, true), c.accepted);
        if (c.line != nullptr) {
            EXPECT_EQ(log.lines, std::vector<std::string>{c.line});
        }
    }
    EXPECT_EQ(maintainer.getNumOfEdges(), 2U);
}

TEST_F(GraphMaintainerTest, ZeroVarianceIsRefusedBeforeTheDeterminant)
{
    ASSERT_TRUE(maintainer.addOptimizableVertex(absPose(100, 0.0, 0.0, 0.0)));
    const CapturedLog log;
    Eigen::Matrix3d covariance = Eigen::Matrix3d::Zero();
    // The y and heading variances stay zero, which also makes the determinant zero. Both checks
    // could refuse this matrix; the loop below shows that the variance check comes first and ends
    // the call.
    covariance(0, 0) = 1.0;
    EXPECT_FALSE(maintainer.addAbsolutePose(absPose(100, 0.0, 0.0, 0.0, covariance), 12));
    EXPECT_EQ(log.lines[0], "[addEdge] can not add edge (sourceID = 12) withvariance zero.");
    for (const std::string& line : log.lines) {
        EXPECT_EQ(line.find("Can not invert"), std::string::npos);
    }
    EXPECT_EQ(maintainer.getNumOfEdges(), 0U);
}

TEST_F(GraphMaintainerTest, SingularCovarianceIsLoggedWithTheMatrix)
{
    ASSERT_TRUE(maintainer.addOptimizableVertex(absPose(100, 0.0, 0.0, 0.0)));
    const CapturedLog log;
    Eigen::Matrix3d covariance;
    // The first two rows are equal, so the determinant is 1 * 2 - 2 * 1 = 0, while the diagonal 1,
    // 2, 1 has no zero. The matrix thus gets past the variance check and reaches the inversion
    // check.
    covariance << 1.0, 2.0, 0.0, 1.0, 2.0, 0.0, 0.0, 0.0, 1.0;
    EXPECT_FALSE(maintainer.addAbsolutePose(absPose(100, 0.0, 0.0, 0.0, covariance), 12));
    // Guards the indexing below: the message and the matrix are two separate records.
    ASSERT_GE(log.records.size(), 2U);
    EXPECT_EQ(log.records[0].text, "[addEdge] Can not invert the covariance matrix: ");
    std::ostringstream matrix;
    matrix << covariance;
    EXPECT_EQ(log.records[1].text, matrix.str());
    EXPECT_EQ(log.records[1].level, log.records[0].level);
    // The source file and line of the record are part of the expected output, so changing either
    // in the log call makes this test fail.
    EXPECT_EQ(log.records[0].file, "GraphOptCommon/code/GocBaseLib/src/GraphMaintainer");
    EXPECT_EQ(log.records[0].line, 910);
}

TEST_F(GraphMaintainerTest, EdgeHeadingIsWrappedIntoMinusPiToPi)
{
    for (std::int64_t t : {100, 200, 300}) {
        ASSERT_TRUE(maintainer.addOptimizableVertex(absPose(t, 0.0, 0.0, 0.0)));
    }
    // The range is half open: +pi becomes -pi, and -pi stays. Both edges must therefore store
    // exactly the same value.
    ASSERT_TRUE(maintainer.addOdometryEdge(absPose(-1, 1.0, 0.0, kPi), 20, 100, 200));
    ASSERT_TRUE(maintainer.addOdometryEdge(absPose(-1, 1.0, 0.0, -kPi), 20, 200, 300));
    const auto* first = dynamic_cast<const goc::graph::EdgeSE2*>(edgeFiledAt(100, 20));
    const auto* second = dynamic_cast<const goc::graph::EdgeSE2*>(edgeFiledAt(200, 20));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->measurement().theta(), -kPi);
    EXPECT_EQ(second->measurement().theta(), -kPi);
}

TEST_F(GraphMaintainerTest, OdometryNeedsTwoDistinctValidTimes)
{
    ASSERT_TRUE(maintainer.addOptimizableVertex(absPose(100, 0.0, 0.0, 0.0)));
    const CapturedLog log;
    EXPECT_FALSE(maintainer.addOdometryIntervalEdge(odometry(100, 100, 1.0, 0.0, 0.0), 20, 100, 100));
    // A negative time is refused as invalid before the missing vertex at -5 is reported.
    EXPECT_FALSE(maintainer.addOdometryIntervalEdge(odometry(-5, 100, 1.0, 0.0, 0.0), 20, -5, 100));
    // The whole list is compared, so each refused call must log exactly one line.
    EXPECT_EQ(log.lines, (std::vector<std::string>{
                             "[addOdometryEdge] can not add odometry edge between two optimizable vertices because "
                             "the two given timestamps are the same:  begin -> 100 , end -> 100.",
                             "[addOdometryEdge] can not add odometry edge between two optimizable vertices because "
                             "the timestamps are invalid:  begin -> -5 , end -> 100."}));
    EXPECT_EQ(maintainer.getNumOfEdges(), 0U);
}

TEST_F(GraphMaintainerTest, DuplicateVertexIsRefusedAndLeavesNoFreeVertexBehind)
{
    std::int32_t first = -1;
    std::int32_t second = -1;
    ASSERT_TRUE(maintainer.addOptimizableVertex(absPose(100, 0.0, 0.0, 0.0), first));
    const CapturedLog log(3);
    EXPECT_FALSE(maintainer.addOptimizableVertex(absPose(100, 5.0, 0.0, 0.0), second));
    EXPECT_TRUE(log.contains("[addVertex] already data added with source ID 1 at timestamp 100!"));
    // The refused attempt still uses up an id, which is why the vertex added at 200 further down
    // gets second + 1.
    EXPECT_EQ(second, first + 1);
    // The map entry still names the first vertex; the duplicate must not overwrite it.
    EXPECT_EQ(maintainer.getVerticesAtTimestamp().at(100).at(1), first);
    EXPECT_EQ(vertex(second), nullptr);
    EXPECT_EQ(maintainer.getOptimizer().vertexCount(), 1U);

    std::int32_t third = -1;
    ASSERT_TRUE(maintainer.addOptimizableVertex(absPose(200, 0.0, 0.0, 0.0), third));
    EXPECT_EQ(third, second + 1);
}

TEST_F(GraphMaintainerTest, DuplicateEdgeIsRefusedAndLeavesNothingInTheOptimiser)
{
    for (const std::int64_t t : {100, 200, 300}) {
        ASSERT_TRUE(maintainer.addOptimizableVertex(absPose(t, 0.01 * static_cast<double>(t), 0.0, 0.0)));
    }
    ASSERT_TRUE(maintainer.addOdometryEdge(absPose(-1, 1.0, 0.0, 0.0, diag3(0.01, 0.01, 0.001)), 20, 100, 200));
    const goc::graph::Edge* first = edgeFiledAt(100, 20);
    ASSERT_NE(first, nullptr);
    const CapturedLog log(3);
    // The same source at the same begin time: another end, another motion.
    EXPECT_FALSE(maintainer.addOdometryEdge(absPose(-1, 5.0, 0.0, 0.0, diag3(0.01, 0.01, 0.001)), 20, 100, 300));
    // The begin time and the source alone form the key. The pair (100, 20) is taken, so an edge to
    // 300 is refused although the existing one ends at 200.
    EXPECT_TRUE(log.contains("[addEdge] already existing edge with source ID 20 at timestamp 100!"));
    // Same pointer as before: the stored edge was neither replaced nor rebuilt.
    EXPECT_EQ(edgeFiledAt(100, 20), first);
    EXPECT_EQ(maintainer.getOptimizer().edgeCount(), 1U);
    EXPECT_EQ(maintainer.getOptimizer().getEdgesById().size(), 1U);
    EXPECT_EQ(maintainer.getNumOfEdges(), 1U);

    // Its id stays used.
    ASSERT_TRUE(maintainer.addOdometryEdge(absPose(-1, 1.0, 0.0, 0.0, diag3(0.01, 0.01, 0.001)), 20, 200, 300));
    // The refused edge used first + 1, so the next accepted one gets first + 2.
    EXPECT_EQ(edgeFiledAt(200, 20)->id(), first->id() + 2);
    EXPECT_EQ(maintainer.getOptimizer().edgeCount(), 2U);
}

TEST_F(GraphMaintainerTest, RemovingTheLastVertexGivesItsIdBack)
{
    std::int32_t ids[3];
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(maintainer.addOptimizableVertex(absPose(100 * (i + 1), 0.0, 0.0, 0.0), ids[i]));
    }
    ASSERT_TRUE(maintainer.removeVertexAndConnectedEdges(ids[1]));
    std::int32_t next = -1;
    ASSERT_TRUE(maintainer.addOptimizableVertex(absPose(400, 0.0, 0.0, 0.0), next));
    // Ids 0, 1 and 2 were given out. Removing 1 leaves a gap that is not filled, so the next id is
    // 3.
    EXPECT_EQ(next, 3);
    ASSERT_TRUE(maintainer.removeVertexAndConnectedEdges(next));
    ASSERT_TRUE(maintainer.addOptimizableVertex(absPose(500, 0.0, 0.0, 0.0), next));
    // 3 was the highest id when it was removed, so it is handed out again. An id kept from before
    // a removal may thus come to name another vertex.
    EXPECT_EQ(next, 3);
    // Ids 0, 2 and 3 remain.
    EXPECT_EQ(maintainer.getNumAllVertices(), 3);
    // The vertex was the only one at 200, so the time entry itself goes and no empty one is left
    // behind.
    EXPECT_EQ(maintainer.getVerticesAtTimestamp().count(200), 0U);
}

TEST_F(GraphMaintainerTest, RemovalDropsTheEdgeEntriesOfTheVertex)
{
    goc::testsupport::buildStraightChain(maintainer, {100, 200, 300}, 1);
    // The middle node: its tie at 200, the odometry from 100 and the one to 300.
    const std::int32_t middle = maintainer.getVerticesAtTimestamp().at(200).at(1);
    ASSERT_TRUE(maintainer.removeVertexAndConnectedEdges(middle));
    // The odometry from 100 to 200 is filed at 100, not at the removed vertex's time, so the
    // removal has to reach into another time's entry. The tie beside it must stay.
    EXPECT_EQ(maintainer.getEdgesAtTimestamp().at(100).count(20), 0U);
    EXPECT_EQ(maintainer.getEdgesAtTimestamp().at(100).count(10), 1U);
    EXPECT_EQ(maintainer.getEdgesAtTimestamp().count(200), 0U);
    EXPECT_EQ(maintainer.getEdgesAtTimestamp().at(300).count(10), 1U);
    // The maintainer's own edge count must match the optimiser's index after entries were dropped
    // at several times.
    EXPECT_EQ(maintainer.getNumOfEdges(), maintainer.getOptimizer().getEdgesById().size());
}

TEST_F(GraphMaintainerTest, FailedRemovalLeavesGraphAndMapsAsTheyWere)
{
    goc::testsupport::buildStraightChain(maintainer, {100, 200});
    // Copies and not references, so that they keep the state from before the attempted removal.
    const GraphMaintainer::TimestampMap edgesBefore = maintainer.getEdgesAtTimestamp();
    const GraphMaintainer::TimestampMap verticesBefore = maintainer.getVerticesAtTimestamp();
    const std::int32_t youngest = verticesBefore.at(200).at(1);

    // Its only edge is filed at 100; nothing is filed at its own time.
    const CapturedLog log;
    EXPECT_FALSE(maintainer.removeVertexAndConnectedEdges(youngest));
    EXPECT_TRUE(log.contains("[removeVertexAndConnectedEdges] Can not remove vertex with id  1."));
    EXPECT_EQ(maintainer.getEdgesAtTimestamp(), edgesBefore);
    EXPECT_EQ(maintainer.getVerticesAtTimestamp(), verticesBefore);
    // The vertex and its edge are still in the optimiser as well, so a removal that reports false
    // has changed neither record.
    EXPECT_NE(vertex(youngest), nullptr);
    EXPECT_EQ(maintainer.getOptimizer().edgeCount(), 1U);
}

}  // namespace
}  // namespace goc::lib
