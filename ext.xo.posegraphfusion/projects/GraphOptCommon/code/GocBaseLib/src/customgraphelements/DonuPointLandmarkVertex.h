// A landmark vertex of the pose graph: a point with the landmark metadata. Nothing of the fusion
// creates one; the graph outputs write it.
#pragma once

#include "customgraphelements/LandmarkVertexInfo.h"
#include "graph/VertexPointXY.h"

namespace goc::customgraphelements {

class DonuPointLandmarkVertex : public goc::graph::VertexPointXY, public LandmarkVertexInfo {
public:
    ~DonuPointLandmarkVertex() override = default;
};

}  // namespace goc::customgraphelements
