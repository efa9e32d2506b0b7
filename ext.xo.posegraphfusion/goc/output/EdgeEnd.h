// One end of a graph edge as the geometry outputs see it: the vertex's position in the plane and
// its metadata.
#pragma once

#include "customgraphelements/ZavVertexInfo.h"

#include <Eigen/Core>

#include <optional>

namespace goc::graph {
class Edge;
class Vertex;
}  // namespace goc::graph

namespace goc::output {

struct EdgeEnd {
    int id = -1;
    Eigen::Vector2d position = Eigen::Vector2d::Zero();
    const goc::customgraphelements::ZavVertexInfo* info = nullptr;  ///< null without metadata
};

/// The translation of a pose vertex or the estimate of a point vertex; empty for any other.
std::optional<EdgeEnd> edgeEnd(const goc::graph::Vertex* vertex);

/// Both ends of an edge, first vertex first; empty unless both are pose or point vertices.
std::optional<std::pair<EdgeEnd, EdgeEnd>> edgeEnds(const goc::graph::Edge& edge);

}  // namespace goc::output
