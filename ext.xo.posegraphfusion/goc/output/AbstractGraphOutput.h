// The interface of every graph output: one dump is open, the graph info, every vertex, every edge,
// close.
#pragma once

#include "goc/output/GraphInfo.h"

namespace goc::graph {
class Vertex;
class Edge;
class EdgeSE2;
class EdgeSE2PointXY;
class EdgePointXYSE2;
}  // namespace goc::graph

namespace goc::customgraphelements {
class ZavPoseVertex;
class ZavPositionVertex;
class DonuPointLandmarkVertex;
}  // namespace goc::customgraphelements

namespace goc::output {

class AbstractGraphOutput {
public:
    AbstractGraphOutput() = default;
    AbstractGraphOutput(const AbstractGraphOutput&) = delete;
    AbstractGraphOutput& operator=(const AbstractGraphOutput&) = delete;
    virtual ~AbstractGraphOutput() = default;

    virtual void open() = 0;
    virtual void close() = 0;
    virtual void writeGraphInfo(const GraphInfo& info) = 0;
    /// Hands the vertex to the writer of its kind; a null vertex, one without metadata, a kind
    /// without writer or a class that is not the one its kind names is skipped.
    virtual void writeVertex(const goc::graph::Vertex* vertex);
    /// Hands the edge to the writer of its class; a null edge or one of another class is skipped.
    virtual void writeEdge(const goc::graph::Edge* edge);
    virtual void writePoseVertex(const goc::customgraphelements::ZavPoseVertex& vertex) = 0;
    virtual void writePositionVertex(const goc::customgraphelements::ZavPositionVertex& vertex) = 0;
    virtual void writeLandmarkVertex(const goc::customgraphelements::DonuPointLandmarkVertex& vertex) = 0;
    /// Pose to pose.
    virtual void writeEdgeSE2(const goc::graph::EdgeSE2& edge) = 0;
    /// Pose to position: the first vertex is the pose.
    virtual void writeEdgeSE2PointXY(const goc::graph::EdgeSE2PointXY& edge) = 0;
    /// Position to pose: the first vertex is the position.
    virtual void writeEdgePointXYSE2(const goc::graph::EdgePointXYSE2& edge) = 0;
};

}  // namespace goc::output
