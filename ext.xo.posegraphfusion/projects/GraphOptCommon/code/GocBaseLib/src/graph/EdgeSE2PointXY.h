// A position seen from a pose: error Xi^-1 * p - z, the position in the pose frame less the
// measurement.
#pragma once

#include <Eigen/Core>

#include "graph/PointEdge.h"
#include "graph/VertexPointXY.h"
#include "graph/VertexSE2.h"

namespace goc::graph {

class EdgeSE2PointXY : public PointEdge<VertexSE2, VertexPointXY> {
public:
    void computeError() override;
    void linearizeOplus() override;
};

}  // namespace goc::graph
