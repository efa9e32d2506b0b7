/*
 * Prints each graph element as one line of text on the stream inherited from the base class. The
 * vertex methods reduce their vertex to its x and y for writePoint, dropping heading, id and time,
 * while the edge methods share writeLine. Element kinds cannot be told apart in the result beyond
 * point or line.
 */
#include "goc/output/WktFileOutput.h"

#include "customgraphelements/DonuPointLandmarkVertex.h"
#include "customgraphelements/ZavPoseVertex.h"
#include "customgraphelements/ZavPositionVertex.h"
#include "goc/output/EdgeEnd.h"
#include "graph/EdgePointXYSE2.h"
#include "graph/EdgeSE2.h"
#include "graph/EdgeSE2PointXY.h"

namespace goc::output {

namespace cge = goc::customgraphelements;

void WktFileOutput::writePoseVertex(const cge::ZavPoseVertex& vertex)
{
    writePoint(vertex.estimate().x(), vertex.estimate().y());
}

void WktFileOutput::writePositionVertex(const cge::ZavPositionVertex& vertex)
{
    writePoint(vertex.estimate().x(), vertex.estimate().y());
}

void WktFileOutput::writeLandmarkVertex(const cge::DonuPointLandmarkVertex& vertex)
{
    writePoint(vertex.estimate().x(), vertex.estimate().y());
}

void WktFileOutput::writeEdgeSE2(const goc::graph::EdgeSE2& edge) { writeLine(edge); }
void WktFileOutput::writeEdgeSE2PointXY(const goc::graph::EdgeSE2PointXY& edge) { writeLine(edge); }
void WktFileOutput::writeEdgePointXYSE2(const goc::graph::EdgePointXYSE2& edge) { writeLine(edge); }

// (3, 4) becomes POINT(3 4). The number of digits follows the stream's settings, which are not
// changed here.
void WktFileOutput::writePoint(double x, double y) { m_stream << "POINT(" << x << " " << y << ")" << std::endl; }

void WktFileOutput::writeLine(const goc::graph::Edge& edge)
{
    const auto ends = edgeEnds(edge);
    if (!ends) {
        return;
    }
    // These references point into ends, which lives until the method returns. From (0, 0) to (1.5,
    // 2) the line is LINESTRING(0 0,1.5 2).
    const Eigen::Vector2d& a = ends->first.position;
    const Eigen::Vector2d& b = ends->second.position;
    m_stream << "LINESTRING(" << a.x() << " " << a.y() << "," << b.x() << " " << b.y() << ")" << std::endl;
}

}  // namespace goc::output
