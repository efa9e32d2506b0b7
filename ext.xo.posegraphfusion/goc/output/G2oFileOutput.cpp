/*
 * Writes a graph dump as text lines while collecting a second set of lines in memory. Each vertex
 * or edge call puts its data line into the file at once and a comment line with its source, for
 * vertices also the time, into m_comments. Closing appends these comments behind the data, so they
 * must not be lost before the file is closed. Numbers in the data lines use the fixed six decimals
 * set by the base class's open.
 */
#include "goc/output/G2oFileOutput.h"

#include "customgraphelements/DonuPointLandmarkVertex.h"
#include "customgraphelements/ZavPoseVertex.h"
#include "customgraphelements/ZavPositionVertex.h"
#include "graph/EdgePointXYSE2.h"
#include "graph/EdgeSE2.h"
#include "graph/EdgeSE2PointXY.h"
#include "graph/Factory.h"
#include "graph/GraphText.h"

namespace goc::output {

namespace cge = goc::customgraphelements;

namespace {
using goc::graph::kEdgePointXYSE2Tag;
using goc::graph::kEdgeSE2PointXYTag;
using goc::graph::kEdgeSE2Tag;
using goc::graph::kFixTag;
using goc::graph::kVertexPointXYTag;
using goc::graph::kVertexSE2Tag;
constexpr const char* kCommentStart = "# ";

/// Sources whose vertices are fixed absolute poses and positions.
constexpr std::int32_t kFirstAbsoluteSource = 10;
constexpr std::int32_t kLastAbsoluteSource = 19;
/// The comment of a pose-pose edge from a node pose names the first odometry source.
constexpr std::int32_t kNodeEdgeCommentSource = 20;

// Gives -1 for a null vertex and for one without metadata, so the comment line still has its
// source field.
std::int32_t sourceOf(const goc::graph::Vertex* vertex)
{
    const auto* info = dynamic_cast<const cge::ZavVertexInfo*>(vertex);
    return info != nullptr ? info->sourceId : -1;
}

int idOf(const goc::graph::Vertex* vertex) { return vertex != nullptr ? vertex->id() : -1; }
}  // namespace

void G2oFileOutput::close()
{
    // The comments have to go out while the file is still open, hence before the base close.
    // Emptying the text and resetting the state flags lets the next dump start with no lines from
    // this one.
    m_stream << m_comments.str();
    m_stream.flush();
    m_comments.str(std::string());
    m_comments.clear();
    FStreamBasedFileOutput::close();
}

void G2oFileOutput::writePoseVertex(const cge::ZavPoseVertex& vertex)
{
    const goc::graph::SE2& pose = vertex.estimate();
    m_stream << kVertexSE2Tag << " " << vertex.id() << " " << pose.x() << " " << pose.y() << " " << pose.theta()
             << std::endl;
    writeFixLine(vertex.id(), vertex.sourceId);
    m_comments << kCommentStart << kVertexSE2Tag << " " << vertex.id() << " " << vertex.timestamp << " "
               << vertex.sourceId << "\n";
}

void G2oFileOutput::writePositionVertex(const cge::ZavPositionVertex& vertex) { writePointVertex(vertex, vertex); }

void G2oFileOutput::writeLandmarkVertex(const cge::DonuPointLandmarkVertex& vertex) { writePointVertex(vertex, vertex); }

void G2oFileOutput::writePointVertex(const goc::graph::VertexPointXY& vertex, const cge::ZavVertexInfo& info)
{
    m_stream << kVertexPointXYTag << " " << vertex.id() << " " << vertex.estimate().x() << " "
             << vertex.estimate().y() << std::endl;
    writeFixLine(vertex.id(), info.sourceId);
    m_comments << kCommentStart << kVertexPointXYTag << " " << vertex.id() << " " << info.timestamp << " "
               << info.sourceId << "\n";
}

void G2oFileOutput::writeEdgeSE2(const goc::graph::EdgeSE2& edge)
{
    const goc::graph::SE2& z = edge.measurement();
    const auto& info = edge.information();
    const int first = idOf(edge.vertex(0));
    const int second = idOf(edge.vertex(1));
    m_stream << kEdgeSE2Tag << " " << first << " " << second << " " << z.x() << " " << z.y() << " " << z.theta()
             << " ";
    // Walks the upper triangle row by row: 00, 01, 02, 11, 12, 22. Six values describe the
    // symmetric 3x3 information.
    for (int r = 0; r < 3; ++r) {
        for (int c = r; c < 3; ++c) {
            m_stream << info(r, c) << " ";
        }
    }
    m_stream << std::endl;
    // Only the first vertex decides: a node pose gives 20 whatever the second vertex is, whereas
    // the binary graph output asks for nodes at both ends.
    std::int32_t source = sourceOf(edge.vertex(0));
    if (source == cge::kNodeSourceId) {
        source = kNodeEdgeCommentSource;
    }
    m_comments << kCommentStart << kEdgeSE2Tag << " " << first << " " << second << " " << source << "\n";
}

void G2oFileOutput::writeEdgeSE2PointXY(const goc::graph::EdgeSE2PointXY& edge)
{
    // The position is the second vertex here and the first in the reverse edge type below, so each
    // passes the source of its own position end.
    writePointEdge(kEdgeSE2PointXYTag, edge, edge.measurement(), edge.information(), sourceOf(edge.vertex(1)));
}

void G2oFileOutput::writeEdgePointXYSE2(const goc::graph::EdgePointXYSE2& edge)
{
    writePointEdge(kEdgePointXYSE2Tag, edge, edge.measurement(), edge.information(), sourceOf(edge.vertex(0)));
}

void G2oFileOutput::writeFixLine(int id, std::int32_t sourceId)
{
    // Both bounds are included: a vertex 7 of source 12 gets a FIX line with id 7, one of source
    // 20 gets none.
    if (sourceId >= kFirstAbsoluteSource && sourceId <= kLastAbsoluteSource) {
        m_stream << kFixTag << " " << id << std::endl;
    }
}

void G2oFileOutput::writePointEdge(const char* tag, const goc::graph::Edge& edge, const Eigen::Vector2d& measurement,
                                   const Eigen::Matrix2d& information, std::int32_t commentSourceId)
{
    const int first = idOf(edge.vertex(0));
    const int second = idOf(edge.vertex(1));
    // The symmetric 2x2 information is written as 00, 01, 11.
    m_stream << tag << " " << first << " " << second << " " << measurement.x() << " " << measurement.y() << " "
             << information(0, 0) << " " << information(0, 1) << " " << information(1, 1) << " " << std::endl;
    m_comments << kCommentStart << tag << " " << first << " " << second << " " << commentSourceId << "\n";
}

}  // namespace goc::output
