/*
 * Tallies the elements of a graph for a dump. One pass over the vertices sorts them by kind, one
 * pass over the edges looks at the kind of their first vertex, and the totals are returned as
 * pairs of key and count.
 */
#include "GraphElementCounts.h"

#include "customgraphelements/ZavVertexInfo.h"

namespace goc::lib {

namespace {

// A null pointer or a vertex without ZavVertexInfo makes the cast give null and counts as unset,
// so it falls into none of the vertex totals.
std::int32_t kindOf(const goc::graph::Vertex* vertex)
{
    const auto* info = dynamic_cast<const goc::customgraphelements::ZavVertexInfo*>(vertex);
    return info == nullptr ? goc::customgraphelements::kUnsetVertex : info->kind;
}

}  // namespace

goc::output::GraphInfo countGraphElements(const goc::graph::SparseOptimizer& graph)
{
    namespace cge = goc::customgraphelements;
    std::uint32_t poses = 0;
    std::uint32_t positions = 0;
    std::uint32_t landmarks = 0;
    for (const auto& entry : graph.vertices()) {
        const std::int32_t kind = kindOf(entry.second.get());
        poses += kind == cge::kNodePoseVertex || kind == cge::kOtherPoseVertex ? 1U : 0U;
        positions += kind == cge::kFixedPositionVertex ? 1U : 0U;
        landmarks += kind == cge::kLandmarkVertex ? 1U : 0U;
    }
    std::uint32_t edges = 0;
    for (const goc::graph::Edge* edge : graph.edges()) {
        // Only the vertex at index 0 decides: an edge from a pose to a landmark is counted, one
        // from a landmark to a pose is not. An unset first vertex does not exclude the edge.
        edges += kindOf(edge->vertex(0)) == cge::kLandmarkVertex ? 0U : 1U;
    }
    return {{goc::output::kEdgeCount, edges},
            {goc::output::kPoseVertexCount, poses},
            {goc::output::kPositionVertexCount, positions},
            {goc::output::kLandmarkVertexCount, landmarks}};
}

}  // namespace goc::lib
