// A graph dump as two ESRI shapefile layers: a point per vertex and a two-point line per edge,
// each with its attribute table.
#pragma once

#include "customgraphelements/ZavVertexInfo.h"
#include "goc/output/BaseFileOutput.h"

#include <shapefil.h>

namespace goc::output {

/// A layer that cannot be created is logged once at open; its writes then do nothing.
class ShapefileOutput : public BaseFileOutput {
public:
    explicit ShapefileOutput(std::string baseFileName);
    /// Closes any layer still open, without advancing the counter.
    ~ShapefileOutput() override;

    /// Creates the vertex layer (getLayerFileName("vtx")) and the edge layer ("edge").
    void open() override;
    /// Closes both layers and advances the counter.
    void close() override;
    std::string getFileExtension() const override { return "shp"; }
    /// getNumberedBaseName() followed by the suffix; shapelib adds .shp, .shx and .dbf.
    std::string getLayerFileName(const std::string& suffix) const;

    void writePoseVertex(const goc::customgraphelements::ZavPoseVertex& vertex) override;
    void writePositionVertex(const goc::customgraphelements::ZavPositionVertex& vertex) override;
    void writeLandmarkVertex(const goc::customgraphelements::DonuPointLandmarkVertex& vertex) override;
    void writeEdgeSE2(const goc::graph::EdgeSE2& edge) override;
    void writeEdgeSE2PointXY(const goc::graph::EdgeSE2PointXY& edge) override;
    void writeEdgePointXYSE2(const goc::graph::EdgePointXYSE2& edge) override;

private:
    /// Writes the point and its time, id and source; the record number, or -1 when the layer
    /// cannot take it.
    int writeVertexRecord(double x, double y, const goc::customgraphelements::ZavVertexInfo& info, int id);
    void writeLine(const goc::graph::Edge& edge);
    void closeLayers();

    SHPHandle m_vertexShp = nullptr;
    DBFHandle m_vertexDbf = nullptr;
    int m_timestampField = -1;
    int m_thetaField = -1;
    int m_vertexIdField = -1;
    int m_sourceIdField = -1;
    int m_observationsField = -1;

    SHPHandle m_edgeShp = nullptr;
    DBFHandle m_edgeDbf = nullptr;
    int m_fromVertexField = -1;
    int m_toVertexField = -1;
};

}  // namespace goc::output
