// The element counts a graph dump announces before its vertices and edges.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace goc::output {

/// Element kinds of the graph-info list, in the order a dump sends them.
enum GraphInfoKind : std::uint32_t {
    kEdgeCount = 1,
    kPoseVertexCount = 2,
    kPositionVertexCount = 3,
    kLandmarkVertexCount = 4,
};

/// Pairs of (element kind, count).
using GraphInfo = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

}  // namespace goc::output
