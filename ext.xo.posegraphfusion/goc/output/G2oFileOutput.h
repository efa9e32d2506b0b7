// A graph dump in the text form of the graph optimiser: vertex, FIX and edge lines in call order,
// then a tail of comment lines with each element's time and source.
#pragma once

#include "goc/output/FStreamBasedFileOutput.h"

#include <Eigen/Core>

#include <cstdint>
#include <sstream>

namespace goc::graph {
class Edge;
class VertexPointXY;
}  // namespace goc::graph

namespace goc::customgraphelements {
struct ZavVertexInfo;
}

namespace goc::output {

class G2oFileOutput : public FStreamBasedFileOutput {
public:
    using FStreamBasedFileOutput::FStreamBasedFileOutput;

    std::string getFileExtension() const override { return "g2o"; }
    /// Appends the comment lines collected during the dump, then closes.
    void close() override;

    void writePoseVertex(const goc::customgraphelements::ZavPoseVertex& vertex) override;
    void writePositionVertex(const goc::customgraphelements::ZavPositionVertex& vertex) override;
    void writeLandmarkVertex(const goc::customgraphelements::DonuPointLandmarkVertex& vertex) override;
    void writeEdgeSE2(const goc::graph::EdgeSE2& edge) override;
    void writeEdgeSE2PointXY(const goc::graph::EdgeSE2PointXY& edge) override;
    void writeEdgePointXYSE2(const goc::graph::EdgePointXYSE2& edge) override;

private:
    /// The lines of a position or landmark vertex.
    void writePointVertex(const goc::graph::VertexPointXY& vertex, const goc::customgraphelements::ZavVertexInfo& info);
    /// A FIX line after the vertex line of an absolute source's vertex.
    void writeFixLine(int id, std::int32_t sourceId);
    /// The line of either position edge; commentSourceId is the position vertex's source.
    void writePointEdge(const char* tag, const goc::graph::Edge& edge, const Eigen::Vector2d& measurement,
                        const Eigen::Matrix2d& information, std::int32_t commentSourceId);

    std::ostringstream m_comments;
};

}  // namespace goc::output
