// The graph output that keeps nothing on disk: every dump as fixed binary records in a caller's
// graph media, in a buffer the output owns and the media points into.
#pragma once

#include "goc/output/AbstractGraphOutput.h"
#include "goc/output/DonuGraphRecords.h"

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

namespace goc::customgraphelements {
struct ZavVertexInfo;
}

namespace goc::output {

class DonuGraphOutput : public AbstractGraphOutput {
public:
    /// The media is borrowed and must outlive the output.
    explicit DonuGraphOutput(GraphMedia* media);
    ~DonuGraphOutput() override;

    /// Detaches and clears the media; the vertex map and the counters start again.
    void open() override;
    /// Throws std::runtime_error when the media is not ready; else marks the dump finished.
    void close() override;
    /// Sets the array counts of the announced kinds and lays the media out in a new buffer.
    void writeGraphInfo(const GraphInfo& info) override;
    /// Node poses without, other poses with covariance; fixed positions as position records.
    void writePoseVertex(const goc::customgraphelements::ZavPoseVertex& vertex) override;
    void writePositionVertex(const goc::customgraphelements::ZavPositionVertex& vertex) override;
    void writeLandmarkVertex(const goc::customgraphelements::DonuPointLandmarkVertex& vertex) override;
    /// Each edge uses up its record index, written or not; one whose vertices were not written
    /// is not.
    void writeEdgeSE2(const goc::graph::EdgeSE2& edge) override;
    void writeEdgeSE2PointXY(const goc::graph::EdgeSE2PointXY& edge) override;
    void writeEdgePointXYSE2(const goc::graph::EdgePointXYSE2& edge) override;

    /// With covariance: the inverse information of the vertex's first edge when that is a
    /// pose-pose edge, else zero.
    void writePoseRecord(const goc::customgraphelements::ZavPoseVertex& vertex, bool withCovariance);
    void writePositionRecordFromPose(const goc::customgraphelements::ZavPoseVertex& vertex);
    void writePositionRecord(const goc::customgraphelements::ZavPositionVertex& vertex);

private:
    /// (array code, index in that array).
    using VertexPlace = std::pair<std::uint32_t, std::uint32_t>;

    /// Enters the vertex (a vertex already present keeps its place) and takes the next index.
    std::uint32_t place(int vertexId, std::uint32_t arrayCode, std::uint32_t& counter);
    /// Copies the record into element index of the array; nothing beyond the array's count.
    template <typename Record>
    void writeRecord(std::uint32_t array, std::uint32_t index, const Record& record);
    void writeEdgeRecord(const goc::graph::Edge& edge, double x, double y, double theta);

    GraphMedia* m_media;
    std::unique_ptr<std::uint8_t[]> m_buffer;
    std::uint64_t m_bufferSize = 0;
    std::uint32_t m_edgeCounter = 0;
    std::uint32_t m_poseCounter = 0;
    std::uint32_t m_positionCounter = 0;
    std::uint32_t m_landmarkCounter = 0;
    std::map<int, VertexPlace> m_vertexMap;
};

}  // namespace goc::output
