// A graph dump as one GML document: vertices as points, edges as two-point lines, six columns.
#pragma once

#include "GMLExporter.h"
#include "goc/output/BaseFileOutput.h"

namespace goc::output {

class GmlFileOutput : public BaseFileOutput {
public:
    explicit GmlFileOutput(std::string baseFileName);

    /// Starts a new document for getFileName().
    void open() override;
    /// Saves the document (a failure is ignored) and advances the counter.
    void close() override;
    std::string getFileExtension() const override { return "gml"; }

    void writePoseVertex(const goc::customgraphelements::ZavPoseVertex& vertex) override;
    void writePositionVertex(const goc::customgraphelements::ZavPositionVertex& vertex) override;
    void writeLandmarkVertex(const goc::customgraphelements::DonuPointLandmarkVertex& vertex) override;
    void writeEdgeSE2(const goc::graph::EdgeSE2& edge) override;
    void writeEdgeSE2PointXY(const goc::graph::EdgeSE2PointXY& edge) override;
    void writeEdgePointXYSE2(const goc::graph::EdgePointXYSE2& edge) override;

    /// The six columns of every graph document.
    static const GMLExporter::ColumnDefinitions& columns();

private:
    /// Nothing unless both vertices are pose or point vertices with metadata.
    void writeLine(const goc::graph::Edge& edge);

    GMLExporter::cGMLExporter m_exporter;
};

}  // namespace goc::output
