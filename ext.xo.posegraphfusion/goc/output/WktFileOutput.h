// The geometry of a graph dump as well-known text: a POINT line per vertex, a LINESTRING line
// per edge.
#pragma once

#include "goc/output/FStreamBasedFileOutput.h"

namespace goc::output {

class WktFileOutput : public FStreamBasedFileOutput {
public:
    using FStreamBasedFileOutput::FStreamBasedFileOutput;

    std::string getFileExtension() const override { return "wkt"; }

    void writePoseVertex(const goc::customgraphelements::ZavPoseVertex& vertex) override;
    void writePositionVertex(const goc::customgraphelements::ZavPositionVertex& vertex) override;
    void writeLandmarkVertex(const goc::customgraphelements::DonuPointLandmarkVertex& vertex) override;
    void writeEdgeSE2(const goc::graph::EdgeSE2& edge) override;
    void writeEdgeSE2PointXY(const goc::graph::EdgeSE2PointXY& edge) override;
    void writeEdgePointXYSE2(const goc::graph::EdgePointXYSE2& edge) override;

private:
    void writePoint(double x, double y);
    /// Nothing for an edge whose vertices are not both pose or point vertices.
    void writeLine(const goc::graph::Edge& edge);
};

}  // namespace goc::output
