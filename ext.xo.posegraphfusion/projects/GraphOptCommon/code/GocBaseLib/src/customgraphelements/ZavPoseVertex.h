// A pose vertex of the pose graph with its source, time and kind.
#pragma once

#include "customgraphelements/ZavVertexInfo.h"
#include "graph/VertexSE2.h"

namespace goc::customgraphelements {

class ZavPoseVertex : public goc::graph::VertexSE2, public ZavVertexInfo {
public:
    ~ZavPoseVertex() override = default;
};

}  // namespace goc::customgraphelements
