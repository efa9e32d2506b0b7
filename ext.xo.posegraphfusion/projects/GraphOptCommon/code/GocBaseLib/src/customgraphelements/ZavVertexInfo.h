// The metadata every vertex of the pose graph carries: the input source that made it, the time it
// stands for and its kind.
#pragma once

#include <cstdint>

namespace goc::customgraphelements {

/// Vertex kinds; any other value (0 for a vertex whose metadata was never set) has no writer.
enum VertexKind : std::int32_t {
    kUnsetVertex = 0,
    kNodePoseVertex = 1,       ///< an optimisable node pose (source 1)
    kFixedPositionVertex = 2,  ///< a fixed absolute position without heading
    kOtherPoseVertex = 3,      ///< a pose of any other source, as a rule a fixed absolute pose
    kLandmarkVertex = 4,
};

/// Source number of the optimisable node poses.
constexpr std::int32_t kNodeSourceId = 1;

/// Second base of the vertex classes; reached from a graph vertex by a dynamic cross-cast.
struct ZavVertexInfo {
    std::int32_t sourceId = -1;
    std::int64_t timestamp = 0;  ///< microseconds
    std::int32_t kind = kUnsetVertex;
};

}  // namespace goc::customgraphelements
