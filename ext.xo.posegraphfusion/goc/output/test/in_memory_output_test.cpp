// The in-memory graph output: its records at their offsets, the edge source values, the
// covariance of other poses, the used-up edge index and the media between dumps.
#include "GraphElementCounts.h"
#include "goc/output/DonuGraphOutput.h"
#include "goc/output/testsupport/TestGraphMedia.h"
#include "graph/SparseOptimizer.h"
#include "customgraphelements/DonuPointLandmarkVertex.h"
#include "customgraphelements/ZavPoseVertex.h"
#include "customgraphelements/ZavPositionVertex.h"
#include "graph/EdgePointXYSE2.h"
#include "graph/EdgeSE2.h"
#include "graph/EdgeSE2PointXY.h"

#include <Eigen/LU>
#include <gtest/gtest.h>

#include <cstring>

namespace goc::output {
namespace {

namespace cge = goc::customgraphelements;
using testsupport::TestGraphMedia;
using Bytes = std::vector<std::uint8_t>;

using testsupport::copyOf;

// Reads a T from a byte offset by copying, because the records are packed and a double may start
// at byte 18, where a direct access would be misaligned. There is no bounds check, so tests assert
// the record size first.
template <typename T>
T at(const Bytes& bytes, std::size_t offset)
{
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

/// A graph in an optimiser (so vertices know their edges), dumped as the wrapper dumps it.
class InMemoryOutput : public ::testing::Test {
protected:
    // Creates a vertex and gives it to the graph. The returned reference stays usable because the
    // graph owns the object from then on. IDs must be new within a test, as a refused vertex fails
    // the expectation.
    template <typename V>
    V& vertex(int id, std::int32_t source, std::int32_t kind, std::int64_t timestamp)
    {
        auto v = std::make_unique<V>();
        v->setId(id);
        v->sourceId = source;
        v->kind = kind;
        v->timestamp = timestamp;
        V& ref = *v;
        EXPECT_TRUE(graph.addVertex(std::move(v)));
        return ref;
    }
    cge::ZavPoseVertex& pose(int id, double x, double y, double theta, std::int32_t source = 1,
                             std::int32_t kind = cge::kNodePoseVertex, std::int64_t timestamp = 0)
    {
        auto& v = vertex<cge::ZavPoseVertex>(id, source, kind, timestamp);
        v.setEstimate(goc::graph::SE2(x, y, theta));
        return v;
    }
    cge::ZavPositionVertex& position(int id, double x, double y, std::int32_t source = 10)
    {
        auto& v = vertex<cge::ZavPositionVertex>(id, source, cge::kFixedPositionVertex, 0);
        v.setEstimate(Eigen::Vector2d(x, y));
        return v;
    }
    // Measurement and information are separate template types since their sizes differ: SE2 with a
    // 3x3 matrix, or a 2D point with a 2x2 matrix. The vertices must already be in the graph.
    template <typename E, typename M, typename I>
    void edge(int id, goc::graph::Vertex& a, goc::graph::Vertex& b, const M& z, const I& information)
    {
        auto e = std::make_unique<E>();
        e->setId(id);
        e->setVertex(0, &a);
        e->setVertex(1, &b);
        e->setMeasurement(z);
        e->setInformation(information);
        EXPECT_TRUE(graph.addEdge(std::move(e)));
    }
    void edgeSE2(int id, goc::graph::Vertex& a, goc::graph::Vertex& b, const goc::graph::SE2& z,
                 const Eigen::Matrix3d& information = Eigen::Matrix3d::Identity())
    {
        edge<goc::graph::EdgeSE2>(id, a, b, z, information);
    }

    // The order matters: the graph info creates the buffer, the vertices then take their record
    // indexes, and the edges refer to those indexes. The info is a parameter so that a test can
    // announce counts that differ from the graph.
    void dump(DonuGraphOutput& output, const GraphInfo& info) const
    {
        output.open();
        output.writeGraphInfo(info);
        for (const auto& [id, v] : graph.vertices()) {
            output.writeVertex(v.get());
        }
        for (const goc::graph::Edge* e : graph.edges()) {
            output.writeEdge(e);
        }
        output.close();
    }
    void dump(DonuGraphOutput& output) const { dump(output, goc::lib::countGraphElements(graph)); }

    goc::graph::SparseOptimizer graph;
    TestGraphMedia media;
};

TEST_F(InMemoryOutput, RecordsLieAtTheirOffsets)
{
    auto& a = pose(3, 1.5, 2.5, 0.25, 1, cge::kNodePoseVertex, 123456);
    auto& p = position(5, 7.0, 8.0, 11);
    auto& landmark = vertex<cge::DonuPointLandmarkVertex>(9, 4, cge::kLandmarkVertex, 777);
    landmark.setEstimate(Eigen::Vector2d(30.0, 40.0));
    landmark.landmarkMatrix << 1.0, 2.0, 3.0, 4.0;
    edge<goc::graph::EdgeSE2PointXY>(1, a, p, Eigen::Vector2d(5.5, 6.5), Eigen::Matrix2d::Identity());

    DonuGraphOutput output(&media);
    dump(output);
    ASSERT_EQ(media.poses.getCount(), 1);
    ASSERT_EQ(media.positions.getCount(), 1);
    ASSERT_EQ(media.landmarks.getCount(), 1);
    ASSERT_EQ(media.edges.getCount(), 1);

    const Bytes poseBytes = media.bytes(media.poses, 0);
    // 4 + 4 + 8 + 1 + 1 bytes precede three doubles, which end at 42; six covariance doubles make
    // it 90. There is no padding.
    ASSERT_EQ(poseBytes.size(), 90u);
    EXPECT_EQ(at<std::uint32_t>(poseBytes, 0), 3u);
    EXPECT_EQ(at<std::int32_t>(poseBytes, 4), 1);
    EXPECT_EQ(at<std::int64_t>(poseBytes, 8), 123456);
    EXPECT_EQ(poseBytes[16], 1);
    EXPECT_EQ(poseBytes[17], 0x20);
    EXPECT_EQ(at<double>(poseBytes, 18), 1.5);
    EXPECT_EQ(at<double>(poseBytes, 26), 2.5);
    EXPECT_EQ(at<double>(poseBytes, 34), 0.25);
    EXPECT_EQ(Bytes(poseBytes.begin() + 42, poseBytes.end()), Bytes(48, 0));  // a node pose: no covariance

    const Bytes positionBytes = media.bytes(media.positions, 0);
    // The first 18 bytes are laid out as in a pose; two doubles end at 34, and the remaining 24
    // bytes stay zero.
    ASSERT_EQ(positionBytes.size(), 58u);
    EXPECT_EQ(at<std::uint32_t>(positionBytes, 0), 5u);
    EXPECT_EQ(at<std::int32_t>(positionBytes, 4), 11);
    EXPECT_EQ(positionBytes[16], 1);
    EXPECT_EQ(positionBytes[17], 0x20);
    EXPECT_EQ(at<double>(positionBytes, 18), 7.0);
    EXPECT_EQ(at<double>(positionBytes, 26), 8.0);
    EXPECT_EQ(Bytes(positionBytes.begin() + 34, positionBytes.end()), Bytes(24, 0));

    const Bytes landmarkBytes = media.bytes(media.landmarks, 0);
    // The checks below cover the record's 80 bytes completely, and the vertex ID 9 is not among
    // them.
    ASSERT_EQ(landmarkBytes.size(), 80u);
    EXPECT_EQ(at<std::int64_t>(landmarkBytes, 0), 777);
    EXPECT_EQ(at<std::uint64_t>(landmarkBytes, 8), 0u);
    EXPECT_EQ(at<std::int32_t>(landmarkBytes, 16), 4);
    EXPECT_EQ(at<std::uint64_t>(landmarkBytes, 20), 0u);
    EXPECT_EQ(at<std::uint32_t>(landmarkBytes, 28), 10u);
    EXPECT_EQ(at<double>(landmarkBytes, 32), 30.0);
    EXPECT_EQ(at<double>(landmarkBytes, 40), 40.0);
    // The matrix was filled row by row with 1, 2, 3, 4. Three elements are stored, (0, 0), (1, 0)
    // and (1, 1), so the 2 at (0, 1) does not appear.
    EXPECT_EQ(at<double>(landmarkBytes, 48), 1.0);
    EXPECT_EQ(at<double>(landmarkBytes, 56), 3.0);  // element (1, 0)
    EXPECT_EQ(at<double>(landmarkBytes, 64), 4.0);
    EXPECT_EQ(at<std::uint64_t>(landmarkBytes, 72), 0u);

    const Bytes edgeBytes = media.bytes(media.edges, 0);
    // Four 4-byte references, a 4-byte source and two single bytes make 22; three doubles end at
    // 46, and 48 zero bytes follow.
    ASSERT_EQ(edgeBytes.size(), 94u);
    // An edge names each end by array number and index within that array, not by vertex ID: pose 3
    // becomes array 1, index 0, and position 5 becomes array 2, index 0.
    EXPECT_EQ(at<std::uint32_t>(edgeBytes, 0), 1u);  // the pose array
    EXPECT_EQ(at<std::uint32_t>(edgeBytes, 4), 0u);
    EXPECT_EQ(at<std::uint32_t>(edgeBytes, 8), 2u);  // the position array
    EXPECT_EQ(at<std::uint32_t>(edgeBytes, 12), 0u);
    EXPECT_EQ(at<std::int32_t>(edgeBytes, 16), 1);
    EXPECT_EQ(edgeBytes[20], 1);
    EXPECT_EQ(edgeBytes[21], 0x20);
    EXPECT_EQ(at<double>(edgeBytes, 22), 5.5);
    EXPECT_EQ(at<double>(edgeBytes, 30), 6.5);
    // A point measurement has no angle, so theta is zero.
    EXPECT_EQ(at<double>(edgeBytes, 38), 0.0);
    EXPECT_EQ(Bytes(edgeBytes.begin() + 46, edgeBytes.end()), Bytes(48, 0));
}

TEST_F(InMemoryOutput, APoseOfTheFixedPositionKindIsAPositionRecordAndAnUnsetOneNothing)
{
    auto& asPosition = pose(4, 6.0, 7.0, 1.0, 12, cge::kFixedPositionVertex, 99);
    auto& unset = pose(5, 1.0, 1.0, 0.0, 1, cge::kUnsetVertex);
    DonuGraphOutput output(&media);
    output.open();
    // One record of each type is announced, so that a pose record written by mistake would have
    // room and be noticed.
    output.writeGraphInfo({{kPoseVertexCount, 1}, {kPositionVertexCount, 1}});
    // Called directly rather than through writeVertex, so the kind is judged by the pose writer
    // itself.
    output.writePoseVertex(asPosition);
    output.writePoseVertex(unset);
    output.close();
    const DonuPositionRecord record = media.positions.get(0);
    EXPECT_EQ(copyOf(record.vertexId), 4u);
    EXPECT_EQ(copyOf(record.sourceId), 12);
    EXPECT_EQ(copyOf(record.timestamp), 99);
    EXPECT_EQ(copyOf(record.x), 6.0);
    EXPECT_EQ(copyOf(record.y), 7.0);
    // The announced pose record is still blank: the first vertex went to the positions and the
    // unset one nowhere.
    EXPECT_EQ(media.bytes(media.poses, 0), Bytes(90, 0));
}

TEST_F(InMemoryOutput, EdgeSourceValuesAndMeasurements)
{
    auto& a = pose(1, 0, 0, 0);
    auto& b = pose(2, 1, 0, 0);
    auto& c = pose(3, 2, 0, 0, 2, cge::kOtherPoseVertex);
    edgeSE2(1, a, b, goc::graph::SE2(1, 0.5, 0.125));
    edgeSE2(2, b, c, goc::graph::SE2(1, 0, 0));

    DonuGraphOutput output(&media);
    dump(output);
    ASSERT_EQ(media.edges.getCount(), 2);
    // The source of an edge is not copied from its vertices: both node poses have source 1, yet
    // the edge between them reads 20. The edge to the pose of the other kind reads 1.
    EXPECT_EQ(copyOf(media.edges.get(0).source), 20);
    EXPECT_EQ(copyOf(media.edges.get(0).theta), 0.125);
    EXPECT_EQ(copyOf(media.edges.get(0).y), 0.5);
    EXPECT_EQ(copyOf(media.edges.get(1).source), 1);
    EXPECT_EQ(copyOf(media.edges.get(1).secondIndex), 2u);
}

TEST_F(InMemoryOutput, OtherPosesTakeTheInverseInformationOfTheirFirstPoseEdge)
{
    auto& node = pose(1, 0, 0, 0);
    auto& fixedPose = pose(2, 0, 0, 0, 10, cge::kOtherPoseVertex);
    auto& alone = pose(3, 5, 5, 0, 11, cge::kOtherPoseVertex);
    auto& p = position(4, 5, 5);
    // The inverse of diag(4, 4, 100) is diag(0.25, 0.25, 0.01), which gives the values expected at
    // positions 0, 2 and 5 of the record.
    edgeSE2(1, fixedPose, node, goc::graph::SE2(0, 0, 0), Eigen::Vector3d(4, 4, 100).asDiagonal());
    // The 2x2 information of a position edge cannot supply a 3x3 pose covariance, so this pose
    // keeps zeros.
    edge<goc::graph::EdgeSE2PointXY>(2, alone, p, Eigen::Vector2d(0, 0), Eigen::Matrix2d::Identity() * 9);

    DonuGraphOutput output(&media);
    dump(output);
    ASSERT_EQ(media.poses.getCount(), 3);
    const DonuPoseRecord withEdge = media.poses.get(1);
    EXPECT_EQ(copyOf(withEdge.vertexId), 2u);
    const double expected[6] = {0.25, 0, 0.25, 0, 0, 0.01};  // c00, c01, c11, c02, c12, c22
    for (int i = 0; i < 6; ++i) {
        EXPECT_DOUBLE_EQ(copyOf(withEdge.covariance[i]), expected[i]) << i;
    }
    const DonuPoseRecord positionEdgeOnly = media.poses.get(2);
    EXPECT_EQ(copyOf(positionEdgeOnly.vertexId), 3u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(copyOf(positionEdgeOnly.covariance[i]), 0.0) << i;
    }
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(copyOf(media.poses.get(0).covariance[i]), 0.0) << i;  // the node pose has edges but no covariance
    }
}

TEST_F(InMemoryOutput, AFullCovarianceIsTheExactInverse)
{
    auto& node = pose(1, 0, 0, 0);
    auto& fixedPose = pose(2, 0, 0, 0, 10, cge::kOtherPoseVertex);
    Eigen::Matrix3d information;
    // Symmetric with nonzero elements off the diagonal. The determinant is 21.25 and the six
    // stored values all differ, (0, 0) being 5.9375 / 21.25, so swapped elements would be caught.
    information << 4, 1, 0.5, 1, 3, 0.25, 0.5, 0.25, 2;
    edgeSE2(1, fixedPose, node, goc::graph::SE2(0, 0, 0), information);
    DonuGraphOutput output(&media);
    dump(output);
    const Eigen::Matrix3d inverse = information.inverse();
    const double expected[6] = {inverse(0, 0), inverse(0, 1), inverse(1, 1), inverse(0, 2), inverse(1, 2),
                                inverse(2, 2)};
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(copyOf(media.poses.get(1).covariance[i]), expected[i], 1e-12) << i;
    }
}

TEST_F(InMemoryOutput, AnEdgeWithAnUnwrittenVertexUsesUpItsIndex)
{
    auto& a = pose(1, 0, 0, 0);
    auto& b = pose(2, 1, 0, 0);
    auto& unwritten = pose(3, 2, 0, 0, 1, cge::kUnsetVertex);
    auto& c = pose(4, 3, 0, 0);
    // This edge is counted, but one of its ends has no record to refer to. Record 0 is therefore
    // left blank and the next edges go to 1 and 2 instead of moving up.
    edgeSE2(1, b, unwritten, goc::graph::SE2(1, 0, 0));
    edgeSE2(2, a, b, goc::graph::SE2(2, 0, 0));
    edgeSE2(3, b, c, goc::graph::SE2(3, 0, 0));

    DonuGraphOutput output(&media);
    dump(output);
    ASSERT_EQ(media.edges.getCount(), 3);
    ASSERT_EQ(media.poses.getCount(), 3);  // the unset vertex is no pose of the count
    EXPECT_EQ(media.bytes(media.edges, 0), Bytes(94, 0));
    EXPECT_EQ(copyOf(media.edges.get(1).x), 2.0);
    EXPECT_EQ(copyOf(media.edges.get(2).x), 3.0);
    // Vertex c is the fourth in the graph but the third pose written, hence index 2.
    EXPECT_EQ(copyOf(media.edges.get(2).secondIndex), 2u);
}

TEST_F(InMemoryOutput, RecordsBeyondTheAnnouncedCountsAreNotWritten)
{
    pose(1, 1, 0, 0);
    pose(2, 2, 0, 0);
    position(3, 3, 0);
    DonuGraphOutput output(&media);
    // One pose is announced for two in the graph, and no position for one: the surplus must be
    // skipped, not written past the arrays. Keys 5 to 9 announce elements for which the graph has
    // no records.
    dump(output, {{kEdgeCount, 0}, {kPoseVertexCount, 1}, {kPositionVertexCount, 0}, {kLandmarkVertexCount, 0},
                  {5, 2}, {6, 3}, {7, 4}, {8, 5}, {9, 6}});
    ASSERT_EQ(media.poses.getCount(), 1);
    EXPECT_EQ(copyOf(media.poses.get(0).x), 1.0);
    EXPECT_EQ(media.positions.getCount(), 0);
    // Key 5 sets array 4, key 6 array 5, key 7 array 7 and key 8 array 8. The 6 given for key 9
    // turns up in no array.
    const std::int32_t counted[5] = {2, 3, 0, 4, 5};  // arrays 4 to 8; array 6 is counted by no kind
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(media.countedOnly[i].getCount(), counted[i]) << i;
    }
    // After the header come 8 bytes for each of the 9 arrays (four with records, five counted
    // only), one 90-byte pose and 8 bytes per counted element: 72 + 90 + 112 = 274.
    EXPECT_EQ(media.getSize(), TestGraphMedia::kHeaderSize + 8 * 9 + 90 + 8 * (2 + 3 + 4 + 5));
}

TEST_F(InMemoryOutput, TheMediaReadsTheDumpUntilTheNextOpen)
{
    pose(1, 1, 0, 0);
    DonuGraphOutput output(&media);
    dump(output);
    EXPECT_TRUE(media.isReady());
    EXPECT_EQ(media.status(), 2u);
    EXPECT_EQ(media.finishedMark(), -1);
    EXPECT_EQ(copyOf(media.poses.get(0).x), 1.0);

    // Opening again drops the previous dump at once; until the next graph info there is no buffer
    // and the arrays are empty.
    output.open();
    EXPECT_FALSE(media.isReady());
    EXPECT_EQ(media.getBuffer(), nullptr);
    EXPECT_EQ(media.poses.getCount(), 0);
    EXPECT_EQ(media.edges.getCount(), 0);
    output.writeGraphInfo(goc::lib::countGraphElements(graph));
    EXPECT_NE(media.getBuffer(), nullptr);
    EXPECT_EQ(media.poses.getCount(), 1);
    // The pose from the first dump must not show through before this dump has written its own.
    EXPECT_EQ(media.bytes(media.poses, 0), Bytes(90, 0));  // a fresh buffer
}

TEST_F(InMemoryOutput, ASecondGraphInfoInOneDumpSizesTheBufferAnew)
{
    pose(1, 1, 0, 0);
    pose(2, 2, 0, 0);
    DonuGraphOutput output(&media);
    output.open();
    output.writeGraphInfo({{kPoseVertexCount, 1}});
    // The second info replaces the first instead of adding to it: the size below has room for 2
    // poses, not 3, and the pose at index 1 is accepted.
    output.writeGraphInfo({{kPoseVertexCount, 2}});
    for (const auto& [id, v] : graph.vertices()) {
        output.writeVertex(v.get());
    }
    output.close();
    EXPECT_EQ(media.getSize(), TestGraphMedia::kHeaderSize + 8 * 9 + 2 * 90);
    EXPECT_EQ(copyOf(media.poses.get(1).x), 2.0);
}

TEST_F(InMemoryOutput, ClosingAMediaThatIsNotReadyThrows)
{
    DonuGraphOutput output(&media);
    output.open();
    // Without graph info no buffer was made, so the media cannot be ready.
    EXPECT_THROW(output.close(), std::runtime_error);
    DonuGraphOutput withoutMedia(nullptr);
    // A null media is accepted by open and writeGraphInfo, which must not throw here; close is the
    // call that reports it.
    withoutMedia.open();
    withoutMedia.writeGraphInfo({{kPoseVertexCount, 1}});
    EXPECT_THROW(withoutMedia.close(), std::runtime_error);
}

}  // namespace
}  // namespace goc::output
