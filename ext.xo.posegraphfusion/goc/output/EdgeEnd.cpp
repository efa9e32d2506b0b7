/*
 * Reduces the vertices of an edge to plane positions with id and metadata, so that an output can
 * draw an edge without knowing its vertex types.
 */
#include "goc/output/EdgeEnd.h"

#include "graph/Edge.h"
#include "graph/VertexPointXY.h"
#include "graph/VertexSE2.h"

namespace goc::output {

std::optional<EdgeEnd> edgeEnd(const goc::graph::Vertex* vertex)
{
    // A null vertex needs no check of its own: both casts then give null and the result is empty.
    EdgeEnd end;
    if (const auto* pose = dynamic_cast<const goc::graph::VertexSE2*>(vertex)) {
        end.position = pose->estimate().translation();
    } else if (const auto* point = dynamic_cast<const goc::graph::VertexPointXY*>(vertex)) {
        end.position = point->estimate();
    } else {
        return std::nullopt;
    }
    end.id = vertex->id();
    // A cast across to the metadata base, null when the vertex has none. The pointer refers into
    // the vertex and must not outlive it.
    end.info = dynamic_cast<const goc::customgraphelements::ZavVertexInfo*>(vertex);
    return end;
}

std::optional<std::pair<EdgeEnd, EdgeEnd>> edgeEnds(const goc::graph::Edge& edge)
{
    if (edge.vertices().size() < 2) {
        return std::nullopt;
    }
    const std::optional<EdgeEnd> first = edgeEnd(edge.vertex(0));
    const std::optional<EdgeEnd> second = edgeEnd(edge.vertex(1));
    if (!first || !second) {
        return std::nullopt;
    }
    return std::make_pair(*first, *second);
}

}  // namespace goc::output
