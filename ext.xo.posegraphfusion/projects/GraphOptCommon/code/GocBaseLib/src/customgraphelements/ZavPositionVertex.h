// A position vertex of the pose graph (a fixed absolute position without heading) with its source,
// time and kind.
#pragma once

#include "customgraphelements/ZavVertexInfo.h"
#include "graph/VertexPointXY.h"

namespace goc::customgraphelements {

class ZavPositionVertex : public goc::graph::VertexPointXY, public ZavVertexInfo {
public:
    ~ZavPositionVertex() override = default;
};

}  // namespace goc::customgraphelements
