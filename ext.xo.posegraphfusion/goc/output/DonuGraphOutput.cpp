/*
 * Fills a caller's graph media with one dump of fixed-size binary records. A dump runs as open,
 * writeGraphInfo, the vertices, the edges, then close: the announced counts size the buffer, and
 * the records are then copied straight into their arrays. Writing a vertex also enters its id,
 * with array and index, in a map that the edge writes read to name their ends, so an edge has to
 * come after both its vertices. The pose, position, landmark and edge arrays each have a running
 * counter, so indices follow call order.
 */
#include "goc/output/DonuGraphOutput.h"

#include "customgraphelements/DonuPointLandmarkVertex.h"
#include "customgraphelements/ZavPoseVertex.h"
#include "customgraphelements/ZavPositionVertex.h"
#include "graph/EdgePointXYSE2.h"
#include "graph/EdgeSE2.h"
#include "graph/EdgeSE2PointXY.h"
#include "util/MediaArrayNEx.h"

#include <array>
#include <cstring>
#include <stdexcept>

namespace goc::output {

namespace cge = goc::customgraphelements;

namespace {
/// The media array each graph-info kind counts (array 6 is counted by none).
constexpr std::array<std::pair<std::uint32_t, std::uint32_t>, 8> kInfoArrays = {{
    {1, kEdgeArray},
    {2, kPoseArray},
    {3, kPositionArray},
    {4, kLandmarkArray},
    {5, 4},
    {6, 5},
    {7, 7},
    {8, 8},
}};

/// Where close marks a finished dump: the int64 behind the media's status word.
constexpr std::size_t kFinishedWordIndex = 1 + 3;
constexpr std::int64_t kFinishedMark = -1;
constexpr const char* kMediaNotReady = "graph media is not ready";
/// The source value of an edge between two node poses.
constexpr std::int32_t kNodeEdgeSource = 20;

// The number counts from 1, so the edge array 9 is child 8. A null media, a number out of range
// and a child that is not an array all give null, which the callers take as nothing to write.
util::MediaArrayBaseNEx* mediaArray(GraphMedia* media, std::uint32_t number)
{
    if (media == nullptr || number == 0 || number > media->getChildren().size()) {
        return nullptr;
    }
    return dynamic_cast<util::MediaArrayBaseNEx*>(media->getChildren()[number - 1]);
}

/// The inverse of a 3x3 information by cofactors over the determinant expanded along the first
/// column, as c00, c01, c11, c02, c12, c22. A singular information gives non-finite values.
void inverseInformation(const Eigen::Matrix3d& a, double (&c)[6])
{
    // For the diagonal information 4, 4, 100: m00 = 400, m10 = m20 = 0 and det = 1600, so c00 =
    // c11 = 400 / 1600 = 0.25 and c22 = 16 / 1600 = 0.01. Six values are enough because the
    // inverse of a symmetric matrix is symmetric.
    const double m00 = a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1);
    const double m10 = a(0, 1) * a(2, 2) - a(0, 2) * a(2, 1);
    const double m20 = a(0, 1) * a(1, 2) - a(0, 2) * a(1, 1);
    const double det = a(0, 0) * m00 - a(1, 0) * m10 + a(2, 0) * m20;
    c[0] = m00 / det;
    c[1] = -m10 / det;
    c[2] = (a(0, 0) * a(2, 2) - a(0, 2) * a(2, 0)) / det;
    c[3] = m20 / det;
    c[4] = (a(0, 2) * a(1, 0) - a(0, 0) * a(1, 2)) / det;
    c[5] = (a(0, 0) * a(1, 1) - a(0, 1) * a(1, 0)) / det;
}

template <typename Record>
Record vertexRecordHead(int id, const cge::ZavVertexInfo& info)
{
    // Marker and kind keep the defaults of the record type; the caller adds the coordinates. The
    // id is stored unsigned, so -1 would become 4294967295.
    Record record;
    record.vertexId = static_cast<std::uint32_t>(id);
    record.sourceId = info.sourceId;
    record.timestamp = info.timestamp;
    return record;
}
}  // namespace

DonuGraphOutput::DonuGraphOutput(GraphMedia* media) : m_media(media) {}

DonuGraphOutput::~DonuGraphOutput() = default;

void DonuGraphOutput::open()
{
    if (m_media != nullptr) {
        m_media->invalidate();
        m_media->clear();
    }
    // Places and indices hold for one dump only; a stale entry would let an edge name a record of
    // the dump before.
    m_vertexMap.clear();
    m_edgeCounter = 0;
    m_poseCounter = 0;
    m_positionCounter = 0;
    m_landmarkCounter = 0;
}

void DonuGraphOutput::writeGraphInfo(const GraphInfo& info)
{
    if (m_media == nullptr) {
        return;
    }
    for (const auto& [kind, count] : info) {
        // Kinds are not array numbers: kind 1 sets the count of array 9, kind 2 that of array 1. A
        // kind outside the table matches no row and is ignored.
        for (const auto& [infoKind, array] : kInfoArrays) {
            util::MediaArrayBaseNEx* target = infoKind == kind ? mediaArray(m_media, array) : nullptr;
            if (target != nullptr) {
                target->setCount(static_cast<std::int32_t>(count));
            }
        }
    }
    m_buffer.reset();
    // The counts just set decide the size, also when the media was sized before in this dump.
    m_media->setSize(0);
    // The counts must be final here, since size, allocation and layout follow from them in this
    // order. The buffer stays owned by this object and is replaced by the next writeGraphInfo.
    m_bufferSize = m_media->getSize();
    m_buffer = std::make_unique<std::uint8_t[]>(m_bufferSize);
    m_media->serialize(m_buffer.get());
}

void DonuGraphOutput::close()
{
    if (m_media == nullptr || !m_media->isReady()) {
        throw std::runtime_error(kMediaNotReady);
    }
    // Word 4 of 4 bytes each puts the mark at byte 16. It fills bytes 16 to 23, so a buffer under
    // 24 bytes is left unmarked.
    constexpr std::size_t offset = kFinishedWordIndex * sizeof(std::uint32_t);
    if (m_buffer != nullptr && m_bufferSize >= offset + sizeof kFinishedMark) {
        std::memcpy(m_buffer.get() + offset, &kFinishedMark, sizeof kFinishedMark);
    }
}

void DonuGraphOutput::writePoseVertex(const cge::ZavPoseVertex& vertex)
{
    // The vertex's kind, not its source, picks the record. Any other kind writes nothing and
    // enters nothing in the vertex map, which in turn leaves out the edges that touch it.
    switch (vertex.kind) {
    case cge::kNodePoseVertex:
        writePoseRecord(vertex, false);
        break;
    case cge::kOtherPoseVertex:
        writePoseRecord(vertex, true);
        break;
    case cge::kFixedPositionVertex:
        writePositionRecordFromPose(vertex);
        break;
    default:
        break;
    }
}

void DonuGraphOutput::writePoseRecord(const cge::ZavPoseVertex& vertex, bool withCovariance)
{
    const std::uint32_t index = place(vertex.id(), kPoseArray, m_poseCounter);
    auto record = vertexRecordHead<DonuPoseRecord>(vertex.id(), vertex);
    record.x = vertex.estimate().x();
    record.y = vertex.estimate().y();
    record.theta = vertex.estimate().theta();
    // Only the first edge in the vertex's edge set is looked at, so this is the inverse
    // information of a single measurement and not a covariance over all edges.
    if (withCovariance && !vertex.edges().empty()) {
        if (const auto* edge = dynamic_cast<const goc::graph::EdgeSE2*>(*vertex.edges().begin())) {
            double covariance[6];
            inverseInformation(edge->information(), covariance);
            for (std::size_t i = 0; i < 6; ++i) {
                record.covariance[i] = covariance[i];
            }
        }
    }
    writeRecord(kPoseArray, index, record);
}

void DonuGraphOutput::writePositionRecordFromPose(const cge::ZavPoseVertex& vertex)
{
    // Uses the same counter as writePositionRecord, so fixed poses and position vertices share the
    // position array without taking each other's index. The heading is dropped.
    const std::uint32_t index = place(vertex.id(), kPositionArray, m_positionCounter);
    auto record = vertexRecordHead<DonuPositionRecord>(vertex.id(), vertex);
    record.x = vertex.estimate().x();
    record.y = vertex.estimate().y();
    writeRecord(kPositionArray, index, record);
}

void DonuGraphOutput::writePositionVertex(const cge::ZavPositionVertex& vertex) { writePositionRecord(vertex); }

void DonuGraphOutput::writePositionRecord(const cge::ZavPositionVertex& vertex)
{
    const std::uint32_t index = place(vertex.id(), kPositionArray, m_positionCounter);
    auto record = vertexRecordHead<DonuPositionRecord>(vertex.id(), vertex);
    record.x = vertex.estimate().x();
    record.y = vertex.estimate().y();
    writeRecord(kPositionArray, index, record);
}

void DonuGraphOutput::writeLandmarkVertex(const cge::DonuPointLandmarkVertex& vertex)
{
    const std::uint32_t index = place(vertex.id(), kLandmarkArray, m_landmarkCounter);
    // This record has no field for the vertex id, so vertexRecordHead does not fit and the id is
    // kept only in the vertex map. Of the 2x2 matrix the lower triangle is stored.
    DonuLandmarkRecord record;
    record.timestamp = vertex.timestamp;
    record.sourceId = vertex.sourceId;
    record.x = vertex.estimate().x();
    record.y = vertex.estimate().y();
    record.matrix00 = vertex.landmarkMatrix(0, 0);
    record.matrix10 = vertex.landmarkMatrix(1, 0);
    record.matrix11 = vertex.landmarkMatrix(1, 1);
    writeRecord(kLandmarkArray, index, record);
}

void DonuGraphOutput::writeEdgeSE2(const goc::graph::EdgeSE2& edge)
{
    const goc::graph::SE2& z = edge.measurement();
    writeEdgeRecord(edge, z.x(), z.y(), z.theta());
}

void DonuGraphOutput::writeEdgeSE2PointXY(const goc::graph::EdgeSE2PointXY& edge)
{
    writeEdgeRecord(edge, edge.measurement().x(), edge.measurement().y(), 0.0);
}

void DonuGraphOutput::writeEdgePointXYSE2(const goc::graph::EdgePointXYSE2& edge)
{
    writeEdgeRecord(edge, edge.measurement().x(), edge.measurement().y(), 0.0);
}

void DonuGraphOutput::writeEdgeRecord(const goc::graph::Edge& edge, double x, double y, double theta)
{
    // Counted before the checks, so the index equals the edge's place in call order: when the
    // second of three edges is left out, the third still goes to index 2 and element 1 gets no
    // record.
    const std::uint32_t index = m_edgeCounter++;
    const goc::graph::Vertex* first = edge.vertex(0);
    const goc::graph::Vertex* second = edge.vertex(1);
    if (first == nullptr || second == nullptr) {
        return;
    }
    const auto a = m_vertexMap.find(first->id());
    const auto b = m_vertexMap.find(second->id());
    const auto* infoA = dynamic_cast<const cge::ZavVertexInfo*>(first);
    const auto* infoB = dynamic_cast<const cge::ZavVertexInfo*>(second);
    // Both ends need a place from this dump, to be named by array and index, and metadata, to give
    // the source.
    if (a == m_vertexMap.end() || b == m_vertexMap.end() || infoA == nullptr || infoB == nullptr) {
        return;
    }
    DonuEdgeRecord record;
    record.firstArray = a->second.first;
    record.firstIndex = a->second.second;
    record.secondArray = b->second.first;
    record.secondIndex = b->second.second;
    // Both ends must be nodes for the value 20. An edge from a node pose to a position of source
    // 12 gets the node's own source, and the reverse direction gets 12.
    const bool betweenNodes = infoA->sourceId == cge::kNodeSourceId && infoB->sourceId == cge::kNodeSourceId;
    record.source = betweenNodes ? kNodeEdgeSource : infoA->sourceId;
    record.x = x;
    record.y = y;
    record.theta = theta;
    writeRecord(kEdgeArray, index, record);
}

std::uint32_t DonuGraphOutput::place(int vertexId, std::uint32_t arrayCode, std::uint32_t& counter)
{
    // The counter moves even when the id is already mapped. If id 7 is written as the first and
    // second pose, the records go to indices 0 and 1, while edges keep naming index 0.
    const std::uint32_t index = counter++;
    m_vertexMap.emplace(vertexId, VertexPlace{arrayCode, index});
    return index;
}

template <typename Record>
void DonuGraphOutput::writeRecord(std::uint32_t array, std::uint32_t index, const Record& record)
{
    // Without the array the record is dropped, though place has already moved the counter and
    // filled the map. The record types are packed, so sizeof is the exact stored length, such as
    // 94 bytes for an edge.
    if (util::MediaArrayBaseNEx* target = mediaArray(m_media, array)) {
        target->writeElement(index, &record, sizeof record);
    }
}

}  // namespace goc::output
